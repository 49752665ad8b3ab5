/*
 * Carries out the user's requests by joining the product catalogue, the loaded image, the job
 * runner and the recorder, and reports to the view through m_tap. Requests that change the product
 * or the image are refused while a job runs, because the job may be using both. Initialize comes
 * before product selection, and Close stops the worker before anything it uses is dropped.
 */
#include "omniburn/core/ProgrammingHost.h"

#include "omniburn/core/image/ImageEdit.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/recorder/RecordsFile.h"
#include "omniburn/core/serial/SerialSettings.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/common/TextConvert.h"

ProgrammingHost::ProgrammingHost(IProgrammingView& view, const std::wstring& settingsFile)
    : m_tap(view),
      m_status(m_tap),
      m_catalogue([this](QWidget* const* pages, int count) { m_tap.RebuildTabs(pages, count); }),
      m_runner(m_tap, m_catalogue, m_image, m_status, m_recorder) {
    m_runner.SetCheckId(KVReadCheckIdSetting(settingsFile));
}

ProgrammingHost::~ProgrammingHost() { Close(); }

// The catalogue is opened before its products are shown, and the list starts with nothing selected
// (-1). A worker that fails to start is reported, yet the host carries on.
void ProgrammingHost::Initialize(const std::wstring& workspaceFolder, HostWorker worker) {
    m_catalogue.Open(workspaceFolder);
    m_recorder.UseRecordsFile(KVRecordsFilePath(workspaceFolder));
    m_tap.ShowProducts(m_catalogue.Products());
    m_tap.ShowSelectedProduct(-1);
    if (worker == HostWorker::None)
        m_runner.StopWorker();
    else if (!m_runner.StartWorker())
        m_tap.ShowMessage(L"Initialize thread failed!", MessageIcon::Error);
    m_runner.UpdateControls();
}

// Also run by the destructor, so after an explicit call it runs a second time and each step has to
// bear that.
void ProgrammingHost::Close() {
    // The worker goes first: its job may still be using the plug-in and the image.
    m_runner.StopWorker();
    m_catalogue.UnloadPlugin();
    m_image.Forget();
    m_recorder.Close();
}

// False means only that a job was running. A plug-in that fails to load is shown as a message and
// the answer is still true.
bool ProgrammingHost::SelectProduct(int index) {
    if (m_runner.JobRunning()) return false;
    m_catalogue.Select(index);
    // Shows what the catalogue settled on, not the index that was asked for.
    m_tap.ShowSelectedProduct(m_catalogue.Selected());
    // The new product's plug-in never sees the other product's image.
    m_runner.ImageFollowsProduct();
    LoadProduct();
    return true;
}

bool ProgrammingHost::ReloadProduct() {
    if (m_runner.JobRunning() || m_catalogue.Selected() < 0) return false;
    LoadProduct();
    return true;
}

// The chip ID on show belonged to the previous plug-in, so it is cleared first. The steps after
// the load run even when it fails, so that serials, readiness and controls match the state without
// a plug-in.
void ProgrammingHost::LoadProduct() {
    m_status.ShowChipId(L"");
    if (!m_catalogue.LoadPlugin(m_catalogue.Selected(), &m_runner, m_tap.ShowsPages()))
        m_tap.ShowMessage(KVFill(L"Load program algorithm library (%s) failed", {m_catalogue.LibraryPath()}),
                          MessageIcon::Error);
    m_runner.AdoptProductSerials();
    m_runner.NoteReadiness();
    m_runner.UpdateControls();
}

// No value means the request was refused and nothing changed; a failed load does give an outcome,
// with its code. The old image is forgotten before the new one is read, so a failure does not
// bring it back.
std::optional<LoadOutcome> ProgrammingHost::Load(const std::wstring& path) {
    if (m_runner.JobRunning()) return std::nullopt;
    m_image.Forget();
    std::wstring problem;
    int result = m_image.Load(path, m_catalogue.Selected(), true, &problem);
    // A numbered product's image must have room for the serial: refused as a file that does not fit.
    if (result == 0 && m_runner.Serials().Numbered()) {
        // A non-empty text from KVSerialOutsideImage is the refusal. The image that has just
        // loaded is then forgotten, so the load counts as failed with KV_PF_OUT_OF_MEM_RANGE.
        if (const std::string outside = KVSerialOutsideImage(m_runner.Serials().Settings(), m_image.File());
            !outside.empty()) {
            m_image.Forget();
            result = KV_PF_OUT_OF_MEM_RANGE;
            problem = KVToWide(outside);
        }
    }
    // Starts as the success report and is overwritten on failure: KV_PF_INVALID_FILE turns the
    // text into "Load file failed (KV_PF_INVALID_FILE)".
    OperatorStatus status{L"Load file successfully", KV_STATUS_BLACK, L"Load"};
    if (result != 0) {
        status.text = KVFill(L"Load file failed (%s)", {KVToWide(PF_ResultName(result))});
        status.colour = KV_STATUS_RED;
        status.explanation =
            problem.empty() ? KVWithProgramFileProblem(L"Load file failed") : L"Load file failed\r\n" + problem;
        status.icon = MessageIcon::Error;
    }
    m_tap.ShowProgramFilePath(m_image.Path());
    m_runner.UpdateControls();
    m_runner.SetLastResult(result);
    m_status.Report(status);
    return LoadOutcome{result, KVToNarrow(status.text)};
}

bool ProgrammingHost::CloseFile() {
    if (m_runner.JobRunning()) return false;
    m_image.Forget();
    m_tap.ShowProgramFilePath(L"");
    m_runner.UpdateControls();
    // Resets the last result too, so that no code from the closed file remains.
    m_runner.SetLastResult(0);
    m_tap.ShowStatus(L"", KV_STATUS_BLACK);
    return true;
}

bool ProgrammingHost::EditFile() {
    // The editor module is dereferenced below without a test of its own, so the fileEditor control
    // may be on only when the plug-in has one.
    if (m_runner.JobRunning() || !m_runner.Controls().fileEditor) return false;
    const PluginLoader& plugin = m_catalogue.Plugin();
    IKVMemFileEditorModule* editor = plugin.FileEditorModule();
    ProgramFile* file = m_image.File();
    // A plug-in that edits by itself has only its word for what it did.
    bool wrote = true;
    int result = KVEditImage(*editor, file, [&] {
        // The address of the local wrote goes along, so the view must be done with it when
        // RunFileEditor returns.
        return m_tap.RunFileEditor({&m_runner, m_catalogue.ProductIniPath(), file, editor, &wrote});
    });
    // The plug-in threw somewhere on the way: the edit did not succeed, whatever was answered.
    if (plugin.Caught()) result = KV_MP_UNKNOWN_ERROR;
    m_runner.SetLastResult(result);
    // An editor closed without writing (Escape, or no change) did no edit to report as one.
    if (result == 0 && !wrote)
        m_status.Report(OperatorStatus{L"Edit file: nothing was written", KV_STATUS_BLACK, L"File Editor"});
    else
        m_status.Report(KVStatusOf(L"File Editor", result, L"Edit file successfully", L"Edit file failed (%s)",
                                   plugin.Program()));
    // Asked apart from the result: an edit that failed halfway may still have changed the image.
    if (m_image.Modified())
        m_tap.ShowMessage(L"Program file has been modified, please save file", MessageIcon::Information);
    return true;
}

// True means the request was handled, not that it succeeded; failures reach the user as messages.
// After a failed save the image stays loaded as it was.
bool ProgrammingHost::SaveImage(const std::wstring& chosen) {
    if (m_runner.JobRunning() || !m_image.Loaded()) return false;
    // Saving and reloading both use this path, which may differ from the chosen one.
    const std::wstring path = KVQmfSavePath(chosen);
    if (m_image.SaveQmf(path) != 0) {
        m_tap.ShowMessage(KVWithProgramFileProblem(L"Save rom file failed"), MessageIcon::Error);
        return true;
    }
    // The saved file replaces the edited image only once it has loaded.
    const int result = m_image.Load(path, m_catalogue.Selected(), false);
    if (result != 0)
        m_tap.ShowMessage(KVFill(L"Load file failed (%s): %s is saved, but the edited image stays loaded from %s",
                                 {KVToWide(PF_ResultName(result)), path, m_image.Path()}),
                          MessageIcon::Error);
    m_tap.ShowProgramFilePath(m_image.Path());
    m_runner.UpdateControls();
    return true;
}

std::optional<OperationOutcome> ProgrammingHost::Run(HostOperation operation, const std::wstring& output) {
    // Switched on around the one operation and off again before either return, so later requests
    // are not affected.
    m_runner.RunHere(true);
    bool ran = false;
    switch (operation) {
    case HostOperation::ReadId: ran = m_runner.ReadId(); break;
    case HostOperation::Detect: ran = m_runner.AutoDetect(); break;
    case HostOperation::BlankCheck: ran = m_runner.BlankCheck(); break;
    case HostOperation::Erase: ran = m_runner.Erase(); break;
    case HostOperation::Program: ran = m_runner.Program(); break;
    case HostOperation::Verify: ran = m_runner.Verify(); break;
    case HostOperation::DryRun: ran = m_runner.DryRun(); break;
    case HostOperation::Read: ran = m_runner.Read(); break;
    case HostOperation::Dump: ran = m_runner.Dump(output); break;
    }
    m_runner.RunHere(false);
    // The runner turned the operation down, so there is no outcome to hand out. An operation that
    // ran and failed does return one, carrying its result.
    if (!ran) return std::nullopt;
    return m_runner.Outcome();
}

// Records an operation that never began and answers with the runner's outcome, the same form that
// Run gives.
OperationOutcome ProgrammingHost::RecordNotStarted(const std::string& operation, int result,
                                                   const std::wstring& status) {
    m_runner.RecordNotStarted(operation, result, status);
    return m_runner.Outcome();
}
