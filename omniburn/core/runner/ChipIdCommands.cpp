// Read ID, the ID check before Program, Verify and Dry Run, and Auto Detect.
#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "omniburn/core/image/LoadedImage.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/ChipIdCheck.h"
#include "omniburn/core/runner/OperationRunner.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/StatusModel.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/common/TextConvert.h"

// Reads the chip's ID through the loaded plug-in and passes it to the status display, the
// operation's outcome and the caller's id. The outcome is written here, so BeginOperation must
// have run first. With no plug-in, or on a failed read, id stays empty and the shown ID is
// blanked, so that the last chip's ID does not linger.
int OperationRunner::ReadIdInto(std::string& id) {
    id.clear();
    IKVMemProgram* program = Plugin();
    if (!program) {
        m_status.ShowChipId(L"");
        return KV_MP_DETECT_ID_FAILED;
    }
    const char* text = nullptr;
    const int result = program->ReadID(&text);
    // A mismatch still comes with an ID that was read: it is shown and recorded, and
    // CheckIdThenStart can compare it and quote it.
    if (result == 0 || result == KV_MP_ID_MISMATCH) {
        id = KVDeviceIdText(text);
        m_status.ShowChipId(KVToWide(id));
        m_recorder.Outcome().chipId = id;
    } else {
        m_status.ShowChipId(L"");
    }
    return result;
}

bool OperationRunner::ReadId() {
    // False means that nothing was begun or recorded; once begun, the read returns true even when
    // it fails, and the outcome carries the result.
    if (m_jobRunning) return false;
    BeginOperation("Read ID", false);
    m_recorder.Outcome().identityStage = true;
    std::string id;
    const int result = ReadIdInto(id);
    m_lastResult = result;
    // A plug-in whose set-up failed answers that failure, not the chip's.
    m_recorder.Outcome().setUpFailed = result != 0 && !m_notReady.empty();
    FinishOperation(result, StatusOf(L"Read ID", result, L"Read ID successfully", L"Read ID failed (%s)"));
    return true;
}

// Common path of Program, Verify and Dry Run: refuse if not ready, open the operation, read the ID
// on the calling thread, then either finish with a failure or hand the rest to StartJob. Each path
// after BeginOperation must end in FinishOperation or in the job, or the operation would stay
// open.
bool OperationRunner::CheckIdThenStart(FileOperation operation) {
    if (m_jobRunning) return false;
    const ControlState controls = ComputeControls(false);
    const char* name = operation == FileOperation::Program  ? "Program"
                       : operation == FileOperation::Verify ? "Verify"
                                                            : "Dry Run";
    // A dry run goes by Program's control, as it rehearses Program; only Verify has its own.
    if (!(operation == FileOperation::Verify ? controls.verify : controls.program))
        return FailNotReady(operation == FileOperation::Verify ? &ControlState::verify : &ControlState::program, name,
                            operation == FileOperation::Program  ? L"Program failed (%s)"
                            : operation == FileOperation::Verify ? L"Verify failed (%s)"
                                                                 : L"Dry run failed (%s)",
                            true);
    // The operation runs from the button on: the ID check is its first step.
    // A numbered Program's row waits for its serial, taken with it.
    BeginOperation(name, true, operation == FileOperation::Program && m_serials.Numbered());
    std::string deviceId;
    // The ID is read even when the check is off, so that the outcome names the chip and a plug-in
    // that throws is noticed before the job.
    int result = ReadIdInto(deviceId);
    const wchar_t* failure = operation == FileOperation::Program  ? L"Program failed (%s)"
                             : operation == FileOperation::Verify ? L"Verify failed (%s)"
                                                                  : L"Dry run failed (%s)";
    // Kept as a lambda because two places start the job: with the check off, and after it passed.
    // It copies operation and failure, so the job does not lean on this function's locals.
    auto start = [this, operation, failure] {
        return StartJob(nullptr, failure, [this, operation] {
            if (operation == FileOperation::DryRun) return RunDryRun();
            return RunProgramOrVerify(operation == FileOperation::Verify);
        });
    };
    if (m_catalogue.Plugin().Caught()) {
        // A plug-in that threw in its Read ID gets no Program or Verify, even
        // without the ID check: its text, not an ID comparison.
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        m_recorder.Outcome().identityStage = true;
        FinishOperation(KV_MP_UNKNOWN_ERROR, Failure(KVToWide(name).c_str(), KV_MP_UNKNOWN_ERROR, L"Check ID failed (%s)"));
        return true;
    }
    // With the check off, a failed ID read does not stop the operation: result is dropped here.
    if (m_checkId == 0) return start();
    // The plug-in's own product check (-77) and the file's masked comparison must both pass.
    if ((result == 0 || result == KV_MP_ID_MISMATCH) && KVCompareChipId(m_image.IdInfo(), deviceId) != 0)
        result = KV_MP_ID_MISMATCH;
    if (result == 0) return start();
    OperatorStatus status{KVFill(L"Check ID failed (%s)", {KVToWide(KVResultName(result))}), KV_STATUS_RED,
                          KVToWide(name)};
    status.explanation = KVFill(L"ID mismatsh: \r\nFile ID = %s\r\nDevice ID = %s",
                                {KVToWide(KVFileIdText(m_image.IdInfo())), KVToWide(deviceId)});
    status.icon = MessageIcon::Error;
    m_lastResult = result;
    m_recorder.Outcome().identityStage = true;
    FinishOperation(result, status);
    return true;
}

bool OperationRunner::Program() { return CheckIdThenStart(FileOperation::Program); }

bool OperationRunner::Verify() { return CheckIdThenStart(FileOperation::Verify); }

bool OperationRunner::DryRun() { return CheckIdThenStart(FileOperation::DryRun); }

// Tries the plug-in of each product in turn and keeps those whose Read ID succeeds. Exactly one
// match is selected and loaded again; none or several leave no product selected and count as a
// failed detection.
bool OperationRunner::AutoDetect() {
    if (m_jobRunning) return false;
    BeginOperation("Detect", false);
    m_recorder.Outcome().identityStage = true;
    m_notReady.clear();
    m_catalogue.Select(-1);
    m_view.ShowSelectedProduct(-1);
    m_status.ShowChipId(L"");
    const bool takePages = m_view.ShowsPages();
    std::vector<int> matches;
    std::vector<std::string> ids;
    const std::vector<std::wstring>& products = m_catalogue.Products();
    for (int i = 0; i < static_cast<int>(products.size()); ++i) {
        // A product whose plug-in does not load is passed over without ending the search.
        if (!m_catalogue.LoadPlugin(i, this, takePages)) continue;
        const char* id = nullptr;
        // Only 0 is a match. KV_MP_ID_MISMATCH, which ReadIdInto accepts as a readable ID, here
        // means that the chip is not this product's.
        if (Plugin()->ReadID(&id) == 0) {
            matches.push_back(i);
            ids.push_back(KVDeviceIdText(id));
        }
    }
    // The loop leaves the last plug-in it loaded in place, whether it matched or not; it goes
    // before the matches are judged.
    m_catalogue.UnloadPlugin();
    m_serials.Forget();

    OperatorStatus status{L"", KV_STATUS_BLACK, L"Auto Detect"};
    if (matches.empty()) {
        status.text = L"Detect ID failed";
        status.colour = KV_STATUS_RED;
        status.explanation = L"Detect ID failed";
        status.icon = MessageIcon::Error;
        m_lastResult = KV_MP_DETECT_ID_FAILED;
    } else if (matches.size() == 1) {
        // The order matters: AdoptProductSerials works on the selected product's name and its
        // loaded plug-in, so selecting and loading come first.
        m_catalogue.Select(matches[0]);
        ImageFollowsProduct();
        m_catalogue.LoadPlugin(matches[0], this, takePages);
        AdoptProductSerials();
        NoteReadiness();
        m_view.ShowSelectedProduct(matches[0]);
        m_status.ShowChipId(KVToWide(ids[0]));
        m_recorder.Outcome().chipId = ids[0];
        status.text = L"Detect ID successfully";
        m_lastResult = 0;
    } else {
        std::wstring text = L"ID is ambiguous:\r\n\r\n";
        // matches and ids grow together, so index k pairs them: with matches {2, 5}, products[2]
        // goes with ids[0] and products[5] with ids[1].
        for (size_t k = 0; k < matches.size(); ++k)
            text += L"Product " + products[matches[k]] + L" detect ID " + KVToWide(ids[k]) + L"\r\n";
        text += L"\r\nPlease select product manually.";
        status.explanation = text;
        status.icon = MessageIcon::Warning;
        m_lastResult = KV_MP_DETECT_ID_FAILED;
    }
    UpdateControls();
    FinishOperation(m_lastResult, status);
    return true;
}
