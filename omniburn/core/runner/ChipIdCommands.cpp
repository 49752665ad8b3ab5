// Read ID, the ID check before Program and Verify, and Auto Detect.
#include "omniburn/core/runner/ChipIdCheck.h"
#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "omniburn/core/catalogue/Workspace.h"
#include "shared/TextConvert.h"

int ProgrammingHost::ReadIdInto(std::string& id) {
    id.clear();
    IKVMemProgram* program = m_plugin.Program();
    if (!program) {
        ShowId(L"");
        return KV_MP_DETECT_ID_FAILED;
    }
    const char* text = nullptr;
    const int result = program->ReadID(&text);
    if (result == 0 || result == KV_MP_ID_MISMATCH) {
        id = KVDeviceIdText(text);
        ShowId(KVToWide(id));
        m_outcome.chipId = id;
    } else {
        ShowId(L"");
    }
    return result;
}

bool ProgrammingHost::ReadId() {
    if (m_jobRunning) return false;
    BeginOperation("Read ID", false);
    m_outcome.identityStage = true;
    std::string id;
    const int result = ReadIdInto(id);
    m_lastResult = result;
    FinishOperation(result, Outcome(L"Read ID", result, L"Read ID successfully", L"Read ID failed (%s)"));
    return true;
}

bool ProgrammingHost::CheckIdThenStart(FileOperation operation) {
    if (m_jobRunning) return false;
    const ControlState controls = ComputeControls(false);
    if (!(operation == FileOperation::Verify ? controls.verify : controls.program)) return false;
    const char* name = operation == FileOperation::Program  ? "Program"
                       : operation == FileOperation::Verify ? "Verify"
                                                            : "Dry Run";
    // The operation runs from the button on: the ID check is its first step.
    BeginOperation(name, true);
    std::string deviceId;
    int result = ReadIdInto(deviceId);
    const wchar_t* failure = operation == FileOperation::Program  ? L"Program failed (%s)"
                             : operation == FileOperation::Verify ? L"Verify failed (%s)"
                                                                  : L"Dry run failed (%s)";
    auto start = [this, operation, failure] {
        return StartJob(nullptr, failure, [this, operation]() -> std::optional<Status> {
            if (operation == FileOperation::DryRun) return RunDryRun();
            return RunProgramOrVerify(operation == FileOperation::Verify);
        });
    };
    if (m_plugin.Caught()) {
        // A plug-in that threw in its Read ID gets no Program or Verify, even
        // without the ID check: its text, not an ID comparison.
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        m_outcome.identityStage = true;
        FinishOperation(KV_MP_UNKNOWN_ERROR, Failed(KVToWide(name).c_str(), KV_MP_UNKNOWN_ERROR, L"Check ID failed (%s)"));
        return true;
    }
    if (m_checkId == 0) return start();
    // The plug-in's own product check (-77) and the file's masked comparison must both pass.
    if ((result == 0 || result == KV_MP_ID_MISMATCH) && KVCompareChipId(m_idInfo, deviceId) != 0)
        result = KV_MP_ID_MISMATCH;
    if (result == 0) return start();
    Status status{KVFill(L"Check ID failed (%s)", {KVToWide(KVResultName(result))}), KV_STATUS_RED, KVToWide(name)};
    status.explanation = KVFill(L"ID mismatsh: \r\nFile ID = %s\r\nDevice ID = %s",
                                {KVToWide(KVFileIdText(m_idInfo)), KVToWide(deviceId)});
    status.icon = MessageIcon::Error;
    m_lastResult = result;
    m_outcome.identityStage = true;
    FinishOperation(result, status);
    return true;
}

bool ProgrammingHost::Program() { return CheckIdThenStart(FileOperation::Program); }

bool ProgrammingHost::Verify() { return CheckIdThenStart(FileOperation::Verify); }

bool ProgrammingHost::DryRun() { return CheckIdThenStart(FileOperation::DryRun); }

bool ProgrammingHost::AutoDetect() {
    if (m_jobRunning) return false;
    BeginOperation("Detect", false);
    m_outcome.identityStage = true;
    m_selectedProduct = -1;
    m_view.ShowSelectedProduct(-1);
    ShowId(L"");
    std::vector<int> matches;
    std::vector<std::string> ids;
    for (int i = 0; i < static_cast<int>(m_products.size()); ++i) {
        m_productIniPath = KVProductIniPath(m_productListFolder, m_products[i]);
        if (!LoadPlugin(LibraryPathOf(m_productIniPath), m_productIniPath)) continue;
        const char* id = nullptr;
        if (m_plugin.Program()->ReadID(&id) == 0) {
            matches.push_back(i);
            ids.push_back(KVDeviceIdText(id));
        }
    }
    UnloadPlugin();

    Status status{L"", KV_STATUS_BLACK, L"Auto Detect"};
    if (matches.empty()) {
        status.text = L"Detect ID failed";
        status.colour = KV_STATUS_RED;
        status.explanation = L"Detect ID failed";
        status.icon = MessageIcon::Error;
        m_lastResult = KV_MP_DETECT_ID_FAILED;
    } else if (matches.size() == 1) {
        m_selectedProduct = matches[0];
        FileFollowsProduct();
        m_productIniPath = KVProductIniPath(m_productListFolder, m_products[m_selectedProduct]);
        LoadPlugin(LibraryPathOf(m_productIniPath), m_productIniPath);
        m_view.ShowSelectedProduct(m_selectedProduct);
        ShowId(KVToWide(ids[0]));
        m_outcome.chipId = ids[0];
        status.text = L"Detect ID successfully";
        m_lastResult = 0;
    } else {
        std::wstring text = L"ID is ambiguous:\r\n\r\n";
        for (size_t k = 0; k < matches.size(); ++k)
            text += L"Product " + m_products[matches[k]] + L" detect ID " + KVToWide(ids[k]) + L"\r\n";
        text += L"\r\nPlease select product manually.";
        status.explanation = text;
        status.icon = MessageIcon::Warning;
        m_lastResult = KV_MP_DETECT_ID_FAILED;
    }
    UpdateControls();
    FinishOperation(m_lastResult, status);
    return true;
}
