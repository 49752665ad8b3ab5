#pragma once
// The programming host: everything the programming page does without a
// widget, as one object for the front ends. It holds the parts and says
// which calls which; each part does the work:
//   catalogue/ProductCatalogue  the workspace, its products, the plug-in loaded
//   image/LoadedImage           the image loaded, its digest, its save
//   runner/OperationRunner      the chip operations, the worker, the bar, the
//                               plug-ins' IKVMemProgramManager
//   recorder/OperationRecorder  each operation's outcome and production record
//   status/StatusModel          the job, the chip ID and the order of an ending
//
// Commands are called on the front end's own thread. Inputs are parameters
// (a path, a board): the choosers are the window's. Blank Check, Erase,
// Program, Verify, Read, Dry Run and Dump are worker jobs; every other
// command runs at once. While a job runs every command is refused (it
// returns false), so that neither the plug-in nor the image changes under
// the job. Run() runs any operation to its end on the calling thread and
// gives back its one outcome: the command-line tool's way.
//
// Every chip operation that runs ends in a production record in the
// workspace's records file; a record that cannot be written never stops an
// operation, and the view is told why (OperationEnded).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/catalogue/ApplicationSettings.h"
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "omniburn/core/image/FileChoices.h"
#include "omniburn/core/image/LoadedImage.h"
#include "omniburn/core/recorder/OperationOutcome.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/OperationRunner.h"
#include "omniburn/core/runner/OperationViewTap.h"
#include "omniburn/core/status/ControlState.h"
#include "omniburn/core/status/JobState.h"
#include "omniburn/core/status/StatusModel.h"

// The operations Run() runs.
enum class HostOperation { ReadId, Detect, BlankCheck, Erase, Program, Verify, DryRun, Read, Dump };

// What a Load came to: its code (0: the file is loaded) and its status line.
struct LoadOutcome {
    int result = 0;
    std::string status;
};

// Whether the host starts its worker thread: the window's long operations
// run there; a one-shot command runs everything on its own thread (Run).
enum class HostWorker { Start, None };

class ProgrammingHost final {
public:
    // Reads CheckID from the settings file; a bare name is looked up in the
    // current directory.
    explicit ProgrammingHost(IProgrammingView& view,
                             const std::wstring& settingsFile = KV_APPLICATION_SETTINGS_FILE);
    ~ProgrammingHost();
    ProgrammingHost(const ProgrammingHost&) = delete;
    ProgrammingHost& operator=(const ProgrammingHost&) = delete;

    // Takes the workspace folder and its "ProductList" (both created when
    // missing), lists the products and starts the worker (unless None).
    void Initialize(const std::wstring& workspaceFolder, HostWorker worker = HostWorker::Start);
    // Stops the worker (after its job), unloads the plug-in and frees the image.
    void Close();

    // The board plug-ins get from GetBridgeBoard; null when none is connected.
    // Plug-ins take it when they are created: reload the product afterwards.
    void SetBridgeBoard(IKVBridgeBoard* board) { m_runner.SetBoard(board); }
    IKVBridgeBoard* BridgeBoard() const { return m_runner.Board(); }
    // The board's device went away: the plug-in keeps its handle (it stays
    // valid until the next connect), but nothing that talks to the chip is
    // offered and the chip ID is cleared until a board is set again.
    void BoardRemoved() { m_runner.BoardRemoved(); }
    // The connected board's index, description line, serial and whether it
    // is simulated (-1: not known), for the records.
    void SetBoardIdentity(int index, const std::string& description, const std::string& serial = "",
                          int simulated = -1) {
        m_recorder.SetBoardIdentity(index, description, serial, simulated);
    }

    // Selects product `index` of Products() and loads its plug-in (-1: no product).
    bool SelectProduct(int index);
    // Loads the selected product's plug-in again; false when none is selected.
    bool ReloadProduct();

    // Loads the image at `path` in place of the loaded one (which is closed
    // first, whatever the load comes to) and says so on the status line.
    // Refused (nullopt) while a job runs.
    std::optional<LoadOutcome> Load(const std::wstring& path);
    // Closes the loaded image, as a Load the operator cancelled does: the
    // Program File edit and the status line empty.
    bool CloseFile();
    // Edits the image with the product's file editor. When the edit leaves
    // it modified the operator is told to save it (ImageModified()).
    bool EditFile();
    // Saves the edited image as .qmf under `chosen` (".qmf" added unless it
    // ends so) and loads the saved file in its place; a failed save keeps
    // the edits in memory, still marked.
    bool SaveImage(const std::wstring& chosen);
    bool ImageModified() const { return m_image.Modified(); }

    bool ReadId() { return m_runner.ReadId(); }
    bool AutoDetect() { return m_runner.AutoDetect(); }
    bool BlankCheck() { return m_runner.BlankCheck(); }
    bool Erase() { return m_runner.Erase(); }
    bool Program() { return m_runner.Program(); }  // Check ID first, unless CheckID is 0
    bool Verify() { return m_runner.Verify(); }    // Check ID first, unless CheckID is 0
    bool Read() { return m_runner.Read(); }
    // Dumps the chip into the file at `path`.
    bool Dump(const std::wstring& path) { return m_runner.Dump(path); }
    // Program up to its first write: Check ID (unless CheckID is 0), the
    // file's blocks against the plug-in's memory map, Blank Check when the
    // product offers it, and the plan of what Program would write where.
    // Nothing is written to the chip.
    bool DryRun() { return m_runner.DryRun(); }
    // Runs `operation` to its end on the calling thread (a worker job too)
    // and gives what it came to; nullopt when it was refused (not offered,
    // or a job runs). `output` is Dump's file.
    std::optional<OperationOutcome> Run(HostOperation operation, const std::wstring& output = L"");
    // An operation the front end could not start (its board did not
    // connect): shows the status, records the failure, gives the outcome.
    OperationOutcome RecordNotStarted(const std::string& operation, int result, const std::wstring& status);

    // Who runs the host, for its records: "window" or "cli".
    void SetFrontEnd(const std::string& name) { m_recorder.SetFrontEnd(name); }
    // The lot, work order and operator every record carries from now on.
    void SetRecordTags(const RecordTags& tags) { m_recorder.SetTags(tags); }
    // The records file of the workspace (set by Initialize).
    const std::string& RecordsFile() const { return m_recorder.RecordsFile(); }

    // A worker job is running or about to end.
    bool IsBusy() const { return m_runner.IsBusy(); }
    // Waits for the worker's job to end. Never from the thread the view
    // forwards the worker's calls to.
    void WaitUntilIdle() const { m_runner.WaitUntilIdle(); }
    // The same, for at most `timeout`; whether the job has ended.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) const { return m_runner.WaitUntilIdle(timeout); }
    // The chip operation running now, or the last one with its result and
    // duration. Safe from any thread.
    JobState Job() const { return m_status.Job(); }
    // The result code of the last command that ran to its end (0 success).
    int LastResult() const { return m_runner.LastResult(); }

    ControlState Controls() const { return m_runner.Controls(); }

    const std::wstring& WorkspaceFolder() const { return m_catalogue.WorkspaceFolder(); }
    const std::wstring& ProductListFolder() const { return m_catalogue.ProductListFolder(); }
    const std::vector<std::wstring>& Products() const { return m_catalogue.Products(); }
    int SelectedProduct() const { return m_catalogue.Selected(); }
    const std::wstring& ProductIniPath() const { return m_catalogue.ProductIniPath(); }
    int CheckId() const { return m_runner.CheckId(); }
    void SetCheckId(int checkId) { m_runner.SetCheckId(checkId); }
    bool HasWorker() const { return m_runner.HasWorker(); }

    bool PluginLoaded() const { return m_catalogue.Plugin().IsLoaded(); }
    const PluginLoader& Plugin() const { return m_catalogue.Plugin(); }
    bool FileLoaded() const { return m_image.Loaded(); }
    ProgramFile* GetProgramFile() const { return m_image.File(); }
    const std::wstring& ProgramFilePath() const { return m_image.Path(); }
    // SHA-256 of the loaded file's bytes as they were loaded.
    const std::string& ProgramFileSha256() const { return m_image.Sha256(); }
    const std::wstring& ChipId() const { return m_status.ChipId(); }
    ProgressCounters Counters() const { return m_runner.Counters(); }
    // The serial the next Program of a numbered product takes (nullopt: not numbered).
    std::optional<NextSerial> PeekNextSerial() const { return m_runner.PeekNextSerial(); }
    // The plug-ins' manager (the one they are created with).
    IKVMemProgramManager& Manager() { return m_runner; }

private:
    void LoadProduct();

    OperationViewTap m_tap;  // in front of the front end's view
    StatusModel m_status;
    LoadedImage m_image;  // outlives the plug-in, which may hold the file
    ProductCatalogue m_catalogue;
    OperationRecorder m_recorder;
    OperationRunner m_runner;
};
