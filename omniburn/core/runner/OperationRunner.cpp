/*
 * Wraps each chip operation in one frame: BeginOperation records the start, tells the view, starts
 * the message tap and shows the job; FinishOperation or CancelOperation closes what was begun.
 * Inputs gathers the state of catalogue, image, board and job, and both the offered commands and
 * the reasons for withheld ones are computed from it. When a plug-in withholds a module its
 * capabilities name, its Read ID supplies the failure code, on loading or when a command is tried.
 * The job flag guards all this: while it is set, new operations are refused here.
 */
#include "omniburn/core/runner/OperationRunner.h"

#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "omniburn/core/image/LoadedImage.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/OperationViewTap.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/StatusModel.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/common/TextConvert.h"

OperationRunner::OperationRunner(OperationViewTap& view, ProductCatalogue& catalogue, LoadedImage& image,
                                 StatusModel& status, OperationRecorder& recorder)
    : m_tap(view), m_view(view), m_catalogue(catalogue), m_image(image), m_status(status), m_recorder(recorder) {}

void OperationRunner::SetBoard(IKVBridgeBoard* board) {
    m_board = board;
    // A newly set board cancels an earlier removal. Setting null does so too, and Inputs then
    // reports the lack of a board through boardConnected.
    m_boardRemoved = false;
}

void OperationRunner::BoardRemoved() {
    m_boardRemoved = true;
    // The ID is the front end's own (a job never touches it).
    m_status.ShowChipId(L"");
    // A running job ends with Update controls, which then honours the removal.
    if (!m_jobRunning) UpdateControls();
}

// With asIfReady the program and read modules count as present once a plug-in is loaded, whatever
// it hands out; the file editor module is still reported as it is.
ControlInputs OperationRunner::Inputs(bool jobRunning, bool asIfReady) const {
    const PluginLoader& plugin = m_catalogue.Plugin();
    ControlInputs inputs;
    inputs.pluginLoaded = plugin.IsLoaded();
    inputs.capabilities = plugin.Capabilities();
    inputs.programModule = plugin.ProgramModule() != nullptr || (asIfReady && inputs.pluginLoaded);
    inputs.readModule = plugin.ReadModule() != nullptr || (asIfReady && inputs.pluginLoaded);
    inputs.fileEditorModule = plugin.FileEditorModule() != nullptr;
    inputs.fileLoaded = m_image.Loaded();
    inputs.boardRemoved = m_boardRemoved;
    inputs.jobRunning = jobRunning;
    // The selection is an index, so 0 is a chosen product and a negative value means none.
    inputs.productChosen = m_catalogue.Selected() >= 0;
    inputs.boardConnected = m_board != nullptr;
    inputs.notReady = KVToNarrow(m_notReady);
    return inputs;
}

ControlState OperationRunner::ComputeControls(bool jobRunning, bool asIfReady) const {
    return KVControlsFor(Inputs(jobRunning, asIfReady));
}

WithheldReasons OperationRunner::Withheld() const { return KVWithheldReasons(Inputs(m_jobRunning, false)); }

// Each module counts only if a capability needs it. A plug-in that names just KV_MP_CAP_DUMP and
// hands out no read module withholds; its missing program module does not matter.
bool OperationRunner::Withholds() const {
    const PluginLoader& plugin = m_catalogue.Plugin();
    const uint64_t capabilities = plugin.Capabilities();
    const bool programs = capabilities & (KV_MP_CAP_BLANK_CHECK | KV_MP_CAP_ERASE | KV_MP_CAP_PROGRAM);
    const bool reads = capabilities & (KV_MP_CAP_READ | KV_MP_CAP_DUMP);
    return plugin.IsLoaded() && ((programs && !plugin.ProgramModule()) || (reads && !plugin.ReadModule()));
}

// Needs a loaded plug-in, since Plugin() is used without a null check. The ID itself is ignored. A
// result of 0 or more, a failed ID detection or a caught exception does not name a set-up failure,
// so each becomes KV_BB_NOT_IMPLEMENTED; other negative codes pass through.
int OperationRunner::NotReadyCode() {
    const char* id = nullptr;
    const int result = Plugin()->ReadID(&id);
    if (result >= 0 || result == KV_MP_DETECT_ID_FAILED || m_catalogue.Plugin().Caught()) return KV_BB_NOT_IMPLEMENTED;
    return result;
}

void OperationRunner::NoteReadiness() {
    // Cleared before the early return, so that the reason of a plug-in loaded earlier does not
    // linger in Inputs.
    m_notReady.clear();
    // Without a board every plug-in withholds its modules; the connection says why.
    if (m_jobRunning || !m_board || m_boardRemoved || !Withholds()) return;
    const int result = NotReadyCode();
    const OperatorStatus status = Failure(L"Set-up", result, L"Set-up failed (%s)");
    m_notReady = status.text;
    m_view.ShowNotReady(result, status.text, status.explanation);
}

// Passes false instead of m_jobRunning, because a job calls this on its way out while the flag is
// still set; reading the flag would leave the view with the controls of a running job.
void OperationRunner::UpdateControls() { m_view.ApplyControls(ComputeControls(false)); }

const char* OperationRunner::GetWorkspacePath() { return m_catalogue.WorkspacePath(); }

ProgramFile* OperationRunner::GetProgramFile() {
    ProgramFile* handed = m_handedFile.load();
    if (handed && std::this_thread::get_id() == m_handedThread) return handed;
    return m_image.File();
}

// The thread is stored before the pointer, and GetProgramFile loads them the other way round.
// Whoever sees the new pointer therefore compares against the thread that belongs to it, not a
// stale one.
void OperationRunner::HandOut(ProgramFile* image) {
    m_handedThread = std::this_thread::get_id();
    m_handedFile = image;
}

void OperationRunner::SetProgress(double fraction) {
    if (!m_jobRunning) return;
    m_view.SetProgress(m_progress.Percent(fraction));
}

IKVMemProgram* OperationRunner::Plugin() const { return m_catalogue.Plugin().Program(); }

OperatorStatus OperationRunner::StatusOf(const wchar_t* operation, int result, const wchar_t* successText,
                                         const wchar_t* failureFormat) const {
    return KVStatusOf(operation, result, successText, failureFormat, Plugin());
}

OperatorStatus OperationRunner::Failure(const wchar_t* operation, int result, const wchar_t* failureFormat) const {
    return KVFailed(operation, result, failureFormat, Plugin());
}

const OperationOutcome& OperationRunner::Outcome() const { return m_recorder.Outcome(); }

RecordFacts OperationRunner::Facts() const {
    RecordFacts facts;
    facts.product = KVToNarrow(m_catalogue.SelectedName());
    facts.plugin = Plugin();
    facts.pluginLibrary = KVToNarrow(m_catalogue.LibraryPath());
    facts.board = m_board != nullptr;
    // Path and hash are filled in only for an operation begun with usesFile; a Blank Check with an
    // image loaded names no file.
    if (m_operationUsesFile && m_image.Loaded()) {
        facts.filePath = KVToNarrow(m_image.Path());
        facts.fileSha256 = m_image.Sha256();
    }
    return facts;
}

OperatorStatus OperationRunner::HostFailure(const wchar_t* operation, int result, const wchar_t* failureFormat,
                                            const std::string& why) {
    // Stored here because a worker job finishes with m_lastResult, not with a code taken from the
    // status it returns.
    m_lastResult = result;
    OperatorStatus status{KVFill(failureFormat, {KVToWide(KVResultName(result))}), KV_STATUS_RED, operation};
    status.explanation = KVToWide(why);
    status.icon = MessageIcon::Error;
    return status;
}

void OperationRunner::BeginOperation(const char* name, bool usesFile, bool rowLater) {
    // Must be set before Facts is called for the record, which reads it to decide whether the file
    // is named.
    m_operationUsesFile = usesFile;
    // Record before burn: the row is in the file before the plug-in is called.
    m_recorder.Begin(name, Facts(), rowLater);
    m_view.OperationBegun(m_recorder.Outcome());
    m_tap.Start();
    m_status.BeginJob(KVToWide(name));
}

// Closes the frame without a result: messages kept so far are dropped, and the view gets no
// OperationEnded.
void OperationRunner::CancelOperation(bool workerJob) {
    m_recorder.Cancel();
    m_tap.Stop();
    m_status.EndJob(JobPhase::Cancelled, nullptr, m_status.ElapsedMs(), workerJob, m_progress.Moved());
}

void OperationRunner::FinishOperation(int result, const OperatorStatus& status, bool workerJob) {
    // Keeping ends here, before ShowAfterStatus, so what that shows does not join this record by
    // itself; the explanation is added by hand instead.
    std::vector<std::string> messages = m_tap.Stop();
    // The box comes after the status line, but it belongs to the operation.
    if (!status.explanation.empty()) messages.push_back(KVToNarrow(status.explanation));
    // Finish comes before EndJob, which takes its duration from the finished outcome, so record
    // and job show the same time. The facts are gathered again, as the host stands at the end.
    const OperationOutcome& outcome =
        m_recorder.Finish(result, KVToNarrow(status.text), std::move(messages), m_status.ElapsedMs(), Facts());
    // The operator reads how it ended before any box asks for attention.
    m_status.EndJob(result == 0 ? JobPhase::Passed : JobPhase::Failed, &status, outcome.durationMs, workerJob,
                    m_progress.Moved());
    m_view.OperationEnded(outcome);
    m_status.ShowAfterStatus(status);
}

bool OperationRunner::FailNotReady(bool ControlState::*command, const char* name, const wchar_t* failureFormat,
                                   bool usesFile) {
    // The callers arrive here after the ordinary check has refused the command. If it is refused
    // even with the modules assumed present, the cause lies elsewhere and nothing is recorded.
    if (m_jobRunning || !(ComputeControls(false, true).*command)) return false;
    BeginOperation(name, usesFile);
    // A plug-in that is not ready says why in its Read ID, without the chip.
    const int result = NotReadyCode();
    // Marked between begin and finish, so that the outcome handed to the view already carries it.
    m_recorder.Outcome().setUpFailed = true;
    m_lastResult = result;
    FinishOperation(result, Failure(KVToWide(name).c_str(), result, failureFormat));
    // True says that the command was taken and ended, not that it succeeded; LastResult holds the
    // failure code.
    return true;
}

void OperationRunner::RecordNotStarted(const std::string& operation, int result, const std::wstring& status) {
    if (m_jobRunning) return;
    BeginOperation(operation.c_str(), false);
    FinishOperation(result, {status, KV_STATUS_RED, KVToWide(operation)});
    m_lastResult = result;
}

void OperationRunner::ImageFollowsProduct() {
    // An image loaded for one product must not go onto another's chip. One
    // loaded while no product was chosen belongs to the first one chosen.
    const int selected = m_catalogue.Selected();
    // With product 3 selected, an image of product 3 stays, an image with a negative product
    // becomes product 3's, and an image of product 2 is closed.
    if (!m_image.Loaded() || selected < 0 || m_image.Product() == selected) return;
    if (m_image.Product() < 0) {
        m_image.SetProduct(selected);
        return;
    }
    // Read before Forget, while the image still holds the index of its product.
    const std::wstring owner = m_catalogue.Products()[m_image.Product()];
    m_image.Forget();
    m_view.ShowProgramFilePath(L"");
    m_view.ShowStatus(L"Program file closed: it was loaded for product " + owner + L"; load the image for this product",
                      KV_STATUS_BLACK);
}
