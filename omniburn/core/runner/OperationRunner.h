#pragma once
// The operation runner: runs the chip operations (Read ID, Auto Detect,
// Blank Check, Erase, Program, Verify, Dry Run, Read, Dump) on the plug-in
// the catalogue has loaded and the image loaded, each in one frame: begun,
// its job shown, ended with its status line, its outcome recorded, the view
// told, then its box. It is the plug-ins' IKVMemProgramManager: the board,
// the workspace, the image and the progress bar they ask for.
//
// Read ID, Auto Detect and the ID check run at once on the caller's thread.
// The others are worker jobs: on the worker thread, or to their end on the
// caller's own thread while RunHere is set (a one-shot command of the
// command-line tool, which needs no second thread). While a job runs every
// operation is refused (it returns false), so that neither the plug-in nor
// the image changes under it.
//
// Every operation that runs ends in one OperationOutcome (Outcome()): the
// view gets it in OperationEnded, the recorder writes it, a caller that ran
// it here reads it once the call returns.

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "omniburn/core/recorder/OperationOutcome.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/JobProgress.h"
#include "omniburn/core/serial/ChipSerials.h"
#include "omniburn/core/runner/WorkerPool.h"
#include "omniburn/core/status/ControlState.h"
#include "omniburn/core/status/JobState.h"
#include "omniburn/core/status/OperatorStatus.h"
#include "shared/KVMemProgram.h"

class IProgrammingView;
class LoadedImage;
class OperationViewTap;
class ProductCatalogue;
class StatusModel;
struct RecordFacts;

class OperationRunner final : public IKVMemProgramManager {
public:
    // The parts it works with; `view` is the tap in front of the front end's view.
    OperationRunner(OperationViewTap& view, ProductCatalogue& catalogue, LoadedImage& image, StatusModel& status,
                    OperationRecorder& recorder);
    ~OperationRunner() { StopWorker(); }
    OperationRunner(const OperationRunner&) = delete;
    OperationRunner& operator=(const OperationRunner&) = delete;

    // Starts the one worker; false when it cannot be started (worker jobs
    // are then refused unless they run here).
    bool StartWorker() { return m_pool.Create(1); }
    // Lets the worker finish its job and ends it.
    void StopWorker() { m_pool.Stop(); }
    bool HasWorker() const { return m_pool.WorkerCount() > 0; }
    // While set, worker jobs run to their end on the calling thread.
    void RunHere(bool here) { m_runHere = here; }

    // Whether Program and Verify compare chip IDs first (1) or not (0).
    int CheckId() const { return m_checkId; }
    void SetCheckId(int checkId) { m_checkId = checkId; }

    // The board plug-ins get from GetBridgeBoard; null when none is connected.
    void SetBoard(IKVBridgeBoard* board);
    IKVBridgeBoard* Board() const { return m_board; }
    // The board's device went away: the plug-in keeps its handle, but
    // nothing that talks to the chip is offered until a board is set again.
    void BoardRemoved();

    // The operations; false when refused (a job runs, or the product does
    // not offer it).
    bool ReadId();
    bool AutoDetect();
    bool BlankCheck();
    bool Erase();
    bool Program();  // Check ID first, unless CheckID is 0
    bool Verify();   // Check ID first, unless CheckID is 0
    // Program up to its first write: Check ID (unless CheckID is 0), the
    // image's blocks against the plug-in's memory map, Blank Check when the
    // product offers it, and the plan of what Program would write where.
    bool DryRun();
    bool Read();
    // Dumps the chip into the file at `path`, as the plug-in writes it.
    bool Dump(const std::wstring& path);
    // An operation that could not start (its board did not connect): its
    // status line shown and its failure recorded.
    void RecordNotStarted(const std::string& operation, int result, const std::wstring& status);

    // The loaded image follows the product: one loaded for another product
    // is closed (and the operator told), one loaded while none was chosen
    // becomes the selected product's.
    void ImageFollowsProduct();

    // The last operation's outcome; after a worker job, once it has ended.
    const OperationOutcome& Outcome() const;
    // A worker job is running or about to end.
    bool IsBusy() const { return m_jobRunning || !m_pool.IsIdle(); }
    bool JobRunning() const { return m_jobRunning; }
    void WaitUntilIdle() const { m_pool.WaitUntilIdle(); }
    bool WaitUntilIdle(std::chrono::milliseconds timeout) const { return m_pool.WaitUntilIdle(timeout); }
    // The result code of the last command that ran to its end (0 success).
    int LastResult() const { return m_lastResult; }
    void SetLastResult(int result) { m_lastResult = result; }

    // The serial numbers of the product whose plug-in was just loaded: its
    // [Serial] checked against the plug-in. A product refused (bad settings,
    // a plug-in that cannot number its chips) is unloaded, and the operator
    // told why; false then.
    bool AdoptProductSerials();
    ChipSerials& Serials() { return m_serials; }
    // What the next numbered Program of the product would take, read from
    // the records file on the caller's own connection (it takes nothing);
    // nullopt for a product that is not numbered.
    std::optional<NextSerial> PeekNextSerial() const;
    const ChipSerials& Serials() const { return m_serials; }

    // The plug-in the catalogue has just loaded: when it withholds a module
    // its capabilities name while a board is there (its set-up failed, or
    // the board lacks a module it needs), its Read ID says why, without the
    // chip and without a record; the view is told at once (ShowNotReady).
    void NoteReadiness();

    // What the front end offers now, and the view told so.
    ControlState Controls() const { return ComputeControls(m_jobRunning); }
    // Why each command that is not offered now is greyed.
    WithheldReasons Withheld() const;
    void UpdateControls();
    ProgressCounters Counters() const { return m_progress.Counters(); }

    // IKVMemProgramManager
    IKVBridgeBoard* GetBridgeBoard() override { return m_board; }
    const char* GetWorkspacePath() override;
    ProgramFile* GetProgramFile() override;
    int Reserved(int32_t) override { return 0; }
    // Moves the bar of a worker job; a plug-in reporting from Read ID, Auto
    // Detect or its pages moves nothing.
    void SetProgress(double fraction) override;

private:
    // `asIfReady`: as a plug-in that hands out every module it has the
    // capability for would let them be.
    ControlState ComputeControls(bool jobRunning, bool asIfReady = false) const;
    ControlInputs Inputs(bool jobRunning, bool asIfReady) const;
    // The plug-in's capabilities name a command whose module it withholds.
    bool Withholds() const;
    // Why a plug-in that is not ready is not, from its Read ID: the board's
    // code of its failed set-up; a missing module (or no code) is
    // KV_BB_NOT_IMPLEMENTED. Its error message holds the reason.
    int NotReadyCode();
    // A command the plug-in's capabilities offer but its withheld module
    // refuses: the plug-in is not ready (its board set-up failed, or the
    // board lacks a module it needs). The command fails, recorded, with the
    // plug-in's reason and code (its Read ID's: the board's code of the
    // failed set-up; a missing module is KV_BB_NOT_IMPLEMENTED). False when
    // the command is not offered at all.
    bool FailNotReady(bool ControlState::*command, const char* name, const wchar_t* failureFormat, bool usesFile);
    IKVMemProgram* Plugin() const;
    OperatorStatus StatusOf(const wchar_t* operation, int result, const wchar_t* successText,
                            const wchar_t* failureFormat) const;
    OperatorStatus Failure(const wchar_t* operation, int result, const wchar_t* failureFormat) const;

    // The frame: begun on the caller's thread, finished where the operation
    // ends (status line, job's end, record, the view told, then the box).
    // A numbered Program's running row waits for its serial (`rowLater`).
    void BeginOperation(const char* name, bool usesFile, bool rowLater = false);
    // What the record says of the host as it stands.
    RecordFacts Facts() const;
    // A failure the host finds itself, before or instead of the plug-in's:
    // the format with the code's name, `why` in the box.
    OperatorStatus HostFailure(const wchar_t* operation, int result, const wchar_t* failureFormat,
                               const std::string& why);
    void FinishOperation(int result, const OperatorStatus& status, bool workerJob = false);
    // An operation that ended before anything reached the chip: no record.
    void CancelOperation(bool workerJob = false);

    enum class FileOperation { Program, Verify, DryRun };
    int ReadIdInto(std::string& id);
    bool CheckIdThenStart(FileOperation operation);

    // Runs `body` as a worker job, as chip operation `operation`, or
    // continuing the one already begun when null (Program and Verify begin
    // with their ID check). `failureFormat` is its status should it throw.
    bool StartJob(const char* operation, const wchar_t* failureFormat, std::function<OperatorStatus()> body);
    OperatorStatus RunBlankCheck();
    OperatorStatus RunErase();
    OperatorStatus RunProgramOrVerify(bool verify);
    // Program or Verify of the image GetProgramFile hands out on the job's thread.
    OperatorStatus RunImage(bool verify, ProgramFile* image);
    // A numbered product's: each chip its own serial (NumberedOperations.cpp).
    OperatorStatus RunNumberedProgram();
    OperatorStatus RunNumberedVerify();
    // The chip's image for `serial` made and handed to the plug-in; the box led by the serial.
    OperatorStatus RunSerialImage(bool verify, uint64_t serial);
    OperatorStatus RunNumberedImage(bool verify);
    // The serial a dry run of a numbered product would use; a failure's status, or none.
    std::optional<OperatorStatus> PlanSerial();
    // The chip's image on the job's thread from now on (null: the loaded one).
    void HandOut(ProgramFile* image);
    OperatorStatus RunRead();
    OperatorStatus RunDump(const std::wstring& path);
    OperatorStatus RunDryRun();

    OperationViewTap& m_tap;
    IProgrammingView& m_view;
    ProductCatalogue& m_catalogue;
    LoadedImage& m_image;
    StatusModel& m_status;
    OperationRecorder& m_recorder;

    int m_checkId = 1;
    IKVBridgeBoard* m_board = nullptr;
    // The loaded plug-in's failed set-up ("Set-up failed (KV_BB_TIMEOUT): ..."); empty while it is ready.
    std::wstring m_notReady;
    std::atomic<bool> m_boardRemoved{false};
    JobProgress m_progress;
    WorkerPool m_pool;
    bool m_runHere = false;
    std::atomic<bool> m_jobRunning{false};
    std::atomic<int> m_lastResult{0};
    bool m_operationUsesFile = false;
    ChipSerials m_serials;
    // A numbered chip's image, which GetProgramFile answers on the job's
    // thread only: a page on the window's thread keeps seeing the loaded file.
    std::atomic<ProgramFile*> m_handedFile{nullptr};
    std::atomic<std::thread::id> m_handedThread;
};
