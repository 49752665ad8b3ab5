#pragma once
// The programming host: everything the programming page does without a
// widget. It keeps the workspace and product list, loads the selected
// product's plug-in, owns the loaded program file and the worker, runs the
// operations and reports through its view. It is the plug-ins'
// IKVMemProgramManager.
//
// Commands are called on the front end's own thread. Blank Check, Erase,
// Program, Verify, Read and Dump run on the worker; every other command runs
// at once. While a worker job runs every command is refused (it returns
// false), so that neither the plug-in nor the program file changes under the job.
//
// Every chip operation that runs ends in a production record in the
// workspace's records file; a record that cannot be written never stops an
// operation, and the view is told why (OperationEnded).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omniburn/core/catalogue/ApplicationSettings.h"
#include "omniburn/core/status/ControlState.h"
#include "omniburn/core/status/JobState.h"
#include "omniburn/core/recorder/OperationOutcome.h"
#include "omniburn/core/runner/OperationViewTap.h"
#include "omniburn/core/catalogue/PluginLoader.h"
#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/runner/WorkerPool.h"
#include "omniburn/records/RecordsStore.h"

// Milliseconds on the monotonic clock, the operations' clock.
int64_t KVSteadyMs();

// The name the save of an edited image suggests: the loaded file's, ending
// in ".qmf", in its folder; empty without a loaded file.
std::wstring KVQmfSaveSuggestion(const std::wstring& loadedPath);
// The file a save of an edited image writes: the chosen name, with ".qmf"
// added unless it ends so already (the image is saved as .qmf).
std::wstring KVQmfSavePath(const std::wstring& chosen);

// The counters SetProgress maps a plug-in's fraction through.
struct ProgressCounters {
    uint64_t total = 1;
    uint64_t done = 0;
    uint64_t weight = 1;
};

class ProgrammingHost final : public IKVMemProgramManager {
public:
    // Reads CheckID from the settings file; a bare name is looked up in the
    // current directory.
    explicit ProgrammingHost(IProgrammingView& view,
                             const std::wstring& settingsFile = KV_APPLICATION_SETTINGS_FILE);
    ~ProgrammingHost();
    ProgrammingHost(const ProgrammingHost&) = delete;
    ProgrammingHost& operator=(const ProgrammingHost&) = delete;

    // Takes the workspace folder and its "ProductList" (both created when
    // missing), lists the products and starts the worker.
    void Initialize(const std::wstring& workspaceFolder);
    // Stops the worker (after its job), unloads the plug-in and frees the file.
    void Close();

    // The board plug-ins get from GetBridgeBoard; null when none is connected.
    // Plug-ins take it when they are created: reload the product afterwards.
    void SetBridgeBoard(IKVBridgeBoard* board);
    IKVBridgeBoard* BridgeBoard() const { return m_board; }
    // The board's device went away: the plug-in keeps its handle (it stays
    // valid until the next connect), but nothing that talks to the chip is
    // offered and the chip ID is cleared until a board is set again.
    void BoardRemoved();
    bool BoardRemovedSinceConnect() const { return m_boardRemoved; }

    // Selects product `index` of Products() and loads its plug-in (-1: no product).
    bool SelectProduct(int index);
    // Loads the selected product's plug-in again; false when none is selected.
    bool ReloadProduct();

    bool ReadId();
    bool AutoDetect();
    bool LoadFile();
    bool EditFile();
    bool BlankCheck();
    bool Erase();
    bool Program();  // Check ID first, unless CheckID is 0
    bool Verify();   // Check ID first, unless CheckID is 0
    bool Read();
    bool Dump();
    // Program up to its first write: Check ID (unless CheckID is 0), the
    // file's blocks against the plug-in's memory map, Blank Check when the
    // product offers it, and the plan of what Program would write where.
    // Nothing is written to the chip.
    bool DryRun();
    // An operation the front end could not start (its board did not
    // connect): shows the status and records the failure.
    void RecordNotStarted(const std::string& operation, int result, const std::wstring& status);

    // Who runs the host, for its records: "window" or "cli".
    void SetFrontEnd(const std::string& name) { m_frontEnd = name; }
    // The connected board's index and description line, for the records.
    void SetBoardIdentity(int index, const std::string& description) {
        m_boardIndex = index;
        m_boardDescription = description;
    }
    // The records file of the workspace (set by Initialize).
    const std::string& RecordsFile() const { return m_recordsFile; }
    // The last operation's outcome; after a worker job, read it once WaitUntilIdle returns.
    const OperationOutcome& LastOutcome() const { return m_outcome; }

    // A worker job is running or about to end.
    bool IsBusy() const;
    // Waits for the worker's job to end. Never from the thread the view
    // forwards the worker's calls to.
    void WaitUntilIdle() const;
    // The same, for at most `timeout`; whether the job has ended.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) const;
    // The chip operation running now, or the last one with its result and
    // duration. Safe from any thread.
    JobState Job() const;
    // The result code of the last command that ran to its end (0 success).
    int LastResult() const { return m_lastResult; }

    ControlState Controls() const { return ComputeControls(m_jobRunning); }

    const std::wstring& WorkspaceFolder() const { return m_workspaceFolder; }
    const std::wstring& ProductListFolder() const { return m_productListFolder; }
    const std::vector<std::wstring>& Products() const { return m_products; }
    int SelectedProduct() const { return m_selectedProduct; }
    const std::wstring& ProductIniPath() const { return m_productIniPath; }
    int CheckId() const { return m_checkId; }
    void SetCheckId(int checkId) { m_checkId = checkId; }
    bool HasWorker() const { return m_pool.WorkerCount() > 0; }

    bool PluginLoaded() const { return m_plugin.IsLoaded(); }
    const PluginLoader& Plugin() const { return m_plugin; }
    bool FileLoaded() const { return m_fileLoaded; }
    const std::wstring& ProgramFilePath() const { return m_filePath; }
    // SHA-256 of the loaded file's bytes as they were loaded.
    const std::string& ProgramFileSha256() const { return m_fileSha256; }
    const std::wstring& ChipId() const { return m_chipId; }
    ProgressCounters Counters() const;

    // IKVMemProgramManager
    IKVBridgeBoard* GetBridgeBoard() override { return m_board; }
    const char* GetWorkspacePath() override;
    ProgramFile* GetProgramFile() override { return m_file; }
    int Reserved(int32_t) override { return 0; }
    void SetProgress(double fraction) override;

private:
    // How a command ends for the operator: the status line, then the box
    // with the plug-in's text (or the failure's own), then anything more
    // (the read-all viewer).
    struct Status {
        Status(std::wstring text, uint32_t colour, std::wstring operation)
            : text(std::move(text)), colour(colour), operation(std::move(operation)) {}
        std::wstring text;
        uint32_t colour = KV_STATUS_BLACK;
        std::wstring operation;    // names a failure's box
        std::wstring explanation;  // the box's text; none when empty
        MessageIcon icon = MessageIcon::None;
        std::function<void()> then;
    };

    ControlState ComputeControls(bool jobRunning) const;
    void UpdateControls() { m_view.ApplyControls(ComputeControls(false)); }
    void SetCounters(uint64_t total, uint64_t done, uint64_t weight);

    bool LoadPlugin(const std::wstring& libraryPath, const std::wstring& productIniPath);
    void UnloadPlugin();
    std::wstring LibraryPathOf(const std::wstring& productIniPath) const;
    void LoadProduct();
    // Closes the loaded image when it was loaded for another product.
    void FileFollowsProduct();

    // The plug-in's info text after a success, its error text after a
    // failure, taken at once and shown by Report after the status line.
    Status Succeeded(const wchar_t* operation, const wchar_t* successText);
    Status Failed(const wchar_t* operation, int result, const wchar_t* failureFormat);
    Status Outcome(const wchar_t* operation, int result, const wchar_t* successText, const wchar_t* failureFormat);
    // The status line first, then the box and what follows it.
    void Report(const Status& status);
    void ShowAfterStatus(const Status& status);
    void ShowId(const std::wstring& id);

    // The operations that check the chip ID and then use the program file.
    enum class FileOperation { Program, Verify, DryRun };
    int ReadIdInto(std::string& id);
    bool CheckIdThenStart(FileOperation operation);

    void ForgetFile();
    // Loads the file; on success it replaces the loaded one. `problem` gets
    // what the load's code does not say (a file that changed while it was read).
    int OpenFile(const std::wstring& path, bool takeIdInfo, std::wstring* problem = nullptr);
    void OfferSave();

    // Operations: begun on the front end's thread, finished where they end
    // (the status shown, the job's end shown, the record written, the view
    // told, then the box). A worker job also ends its bar: full when it
    // passed, empty when nothing was ever reported.
    void BeginOperation(const char* name, bool usesFile);
    void FinishOperation(int result, const Status& status, bool workerJob = false);
    void CancelOperation(bool workerJob = false);
    // Ends the job, then shows its status line (if any) and the job: the
    // line never finds the job still running, whose clock would replace it.
    void EndJob(JobPhase phase, const Status* status, int64_t durationMs, bool workerJob);
    void WriteRecord();

    // Runs `body` on the worker as chip operation `operation`; null when it
    // continues one already begun (Program and Verify begin with their ID
    // check). `failureFormat` is its status should it throw.
    bool StartJob(const char* operation, const wchar_t* failureFormat, std::function<std::optional<Status>()> body);
    std::optional<Status> RunBlankCheck();
    std::optional<Status> RunErase();
    std::optional<Status> RunProgramOrVerify(bool verify);
    std::optional<Status> RunRead();
    std::optional<Status> RunDump();
    std::optional<Status> RunDryRun();

    OperationViewTap m_tap;
    IProgrammingView& m_view;  // the tap, in front of the front end's view
    int m_checkId = 1;
    std::wstring m_workspaceFolder;
    char m_workspaceNarrow[260] = {};
    std::wstring m_productListFolder;
    std::vector<std::wstring> m_products;
    int m_selectedProduct = -1;
    std::wstring m_productIniPath;
    std::wstring m_libraryPath;  // of the loaded plug-in
    IKVBridgeBoard* m_board = nullptr;
    std::atomic<bool> m_boardRemoved{false};
    std::wstring m_chipId;
    size_t m_editorPages = 0;  // file-editor pages the selected product configures

    PluginLoader m_plugin;

    bool m_fileLoaded = false;
    std::wstring m_filePath;
    ProgramFile* m_file = nullptr;
    int m_fileProduct = -1;  // the product selected when the file was loaded
    std::string m_fileSha256;
    uint8_t m_idInfo[512] = {};
    std::vector<const __SKVProgramBlock*> m_blocks;

    std::atomic<uint64_t> m_total{1};
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint64_t> m_weight{1};

    WorkerPool m_pool;
    std::atomic<bool> m_jobRunning{false};
    std::atomic<int> m_lastResult{0};

    mutable std::mutex m_jobMutex;
    JobState m_job;  // what the front end shows of the operation; its clock is m_operationSteadyStart
    std::atomic<bool> m_progressReported{false};  // a plug-in moved the bar in this job

    std::string m_frontEnd;
    int m_boardIndex = -1;
    std::string m_boardDescription;
    std::string m_station;
    std::string m_osUser;
    std::string m_recordsFile;
    RecordsStore m_records;
    OperationOutcome m_outcome;
    bool m_operationOpen = false;
    bool m_operationUsesFile = false;
    int64_t m_operationSteadyStart = 0;
};
