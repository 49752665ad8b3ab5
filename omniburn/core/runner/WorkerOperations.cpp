// The chip operations that run as worker jobs, in their common frame.
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "omniburn/core/ProgrammingView.h"
#include "omniburn/core/catalogue/ProductCatalogue.h"
#include "omniburn/core/image/LoadedImage.h"
#include "omniburn/core/recorder/OperationRecorder.h"
#include "omniburn/core/runner/OperationRunner.h"
#include "omniburn/core/status/ReadAllText.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/common/TextConvert.h"

// Returns true once the job has been run here or taken by the pool; how it ended is told by the
// outcome and LastResult.
bool OperationRunner::StartJob(const char* operation, const wchar_t* failureFormat,
                               std::function<OperatorStatus()> body) {
    if (!m_runHere && !HasWorker()) {
        // A null operation means that the caller has already begun the frame, so a refusal must
        // close it. With a name, nothing has begun yet.
        if (!operation) CancelOperation();
        return false;
    }
    if (operation) BeginOperation(operation, false);
    // Set before the controls are computed and the job is handed over; SetProgress also ignores
    // reports until this is true.
    m_jobRunning = true;
    m_progress.Forget();
    // Held at once, before the worker takes the job, so that nothing can be
    // pressed twice; the bar shows at once that work goes on.
    m_view.ApplyControls(ComputeControls(true));
    m_view.SetProgress(KV_PROGRESS_UNKNOWN);
    // The format is captured as a pointer and read only if the body throws, so it must outlive
    // this call; string literals do.
    auto job = [this, failureFormat, body = std::move(body)] {
        // The plug-in's calls are guarded; this catches what the job's own code throws.
        std::optional<OperatorStatus> status;
        try {
            status = body();
        } catch (...) {
            // The body may have thrown before storing a code of its own, and the frame is finished
            // with m_lastResult; without this the previous operation's code would be recorded.
            m_lastResult = KV_MP_UNKNOWN_ERROR;
            status = OperatorStatus{KVFill(failureFormat, {KVToWide(KVResultName(KV_MP_UNKNOWN_ERROR))}),
                                    KV_STATUS_RED, KVToWide(m_recorder.Outcome().operation)};
        }
        // The operator reads how it ended before any box asks for attention.
        FinishOperation(m_lastResult, *status, true);
        UpdateControls();
        // Cleared last: commands stay refused until the job makes no more view calls.
        m_jobRunning = false;
    };
    if (m_runHere) {
        job();
        return true;
    }
    const int dispatched = m_pool.Dispatch(std::move(job));
    // A job the pool refused never reaches its own last line, so the flag is cleared here and the
    // controls are given back.
    if (dispatched != 0) {
        CancelOperation(true);
        m_jobRunning = false;
        UpdateControls();
    }
    return dispatched == 0;
}

// A running job refuses the command without a trace. A command that is not offered goes to
// FailNotReady, which records a failure if a withheld module is the cause. Erase, Read and Dump
// take the same path.
bool OperationRunner::BlankCheck() {
    if (m_jobRunning) return false;
    if (!ComputeControls(false).blankCheck)
        return FailNotReady(&ControlState::blankCheck, "Blank Check", L"Blank check failed (%s)", false);
    return StartJob("Blank Check", L"Blank check failed (%s)", [this] { return RunBlankCheck(); });
}

bool OperationRunner::Erase() {
    if (m_jobRunning) return false;
    if (!ComputeControls(false).erase) return FailNotReady(&ControlState::erase, "Erase", L"Erase failed (%s)", false);
    return StartJob("Erase", L"Erase failed (%s)", [this] { return RunErase(); });
}

bool OperationRunner::Read() {
    if (m_jobRunning) return false;
    if (!ComputeControls(false).read) return FailNotReady(&ControlState::read, "Read", L"Read failed (%s)", false);
    return StartJob("Read", L"Read failed (%s)", [this] { return RunRead(); });
}

bool OperationRunner::Dump(const std::wstring& path) {
    if (m_jobRunning) return false;
    if (!ComputeControls(false).dump) return FailNotReady(&ControlState::dump, "Dump", L"Dump failed (%s)", false);
    // The path is captured by value, because the job may run after the caller's string is gone.
    return StartJob("Dump", L"Dump failed (%s)", [this, path] { return RunDump(path); });
}

OperatorStatus OperationRunner::RunBlankCheck() {
    m_progress.Set(1, 0, 1);
    const int result = m_catalogue.Plugin().ProgramModule()->BlankCheck();
    m_lastResult = result;
    return StatusOf(L"Blank Check", result, L"Blank check successfully", L"Blank check failed (%s)");
}

OperatorStatus OperationRunner::RunErase() {
    m_progress.Set(1, 0, 1);
    const int result = m_catalogue.Plugin().ProgramModule()->Erase();
    m_lastResult = result;
    return StatusOf(L"Erase", result, L"Erase successfully", L"Erase failed (%s)");
}

OperatorStatus OperationRunner::RunProgramOrVerify(bool verify) {
    if (m_serials.Numbered()) return verify ? RunNumberedVerify() : RunNumberedProgram();
    // GetProgramFile answers this same image while none is handed out, so the whole-file call and
    // the block loop work on the same data.
    return RunImage(verify, m_image.File());
}

// Offers the plug-in the whole file first. Only KV_BB_NOT_IMPLEMENTED leads to the image's blocks
// being sent one by one; any other code, success or failure, is final.
OperatorStatus OperationRunner::RunImage(bool verify, ProgramFile* image) {
    IKVMemProgramModule* module = m_catalogue.Plugin().ProgramModule();
    m_progress.Set(1, 0, 1);
    // A plug-in takes the image from GetProgramFile; the path names the loaded file.
    const std::string path = KVToNarrow(m_image.Path());
    int result = verify ? module->VerifyFile(path.c_str()) : module->ProgramFile(path.c_str());
    if (result == KV_BB_NOT_IMPLEMENTED) {
        m_progress.Set(0, 0, 0);
        // What the whole-file offer reported no longer counts.
        m_progress.Forget();
        m_view.SetProgress(KV_PROGRESS_UNKNOWN);
        const std::span<const __SKVProgramBlock> blocks(image->blocks, image->blockCount);
        uint64_t total = 0;
        for (const __SKVProgramBlock& block : blocks) total += block.length;
        // Progress is weighted by length: blocks of 768 and 256 bytes make a total of 1024, of
        // which 768 count as done after the first.
        m_progress.SetTotal(total);
        // Replaces the not-implemented code, which must not survive as the result of the block
        // loop.
        result = 0;
        for (const __SKVProgramBlock& block : blocks) {
            m_progress.SetWeight(block.length);
            result = verify ? module->VerifyBlock(block.start, block.length, block.data)
                            : module->ProgramBlock(block.start, block.length, block.data);
            // The first failing block decides the result and later ones are not sent. Blocks
            // programmed before it stay on the chip; nothing here undoes them.
            if (result != 0) break;
            m_progress.AddDone(block.length);
        }
    }
    m_lastResult = result;
    return verify ? StatusOf(L"Verify", result, L"Verify successfully", L"Verify failed (%s)")
                  : StatusOf(L"Program", result, L"Program successfully", L"Program failed (%s)");
}

// Lets the plug-in read and show everything itself through ReadAll. If it does not implement that,
// the host walks the memory map, reads each region into its own buffer, copies the regions into
// the outcome and opens the viewer.
OperatorStatus OperationRunner::RunRead() {
    const PluginLoader& plugin = m_catalogue.Plugin();
    IKVMemReadModule* module = plugin.ReadModule();
    m_progress.Set(0, 0, 0);
    int result = module->ReadAll();
    // What the plug-in threw is a failure, not a read it showed itself or an empty map.
    if (plugin.Caught()) {
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        return Failure(L"Read", KV_MP_UNKNOWN_ERROR, L"Read failed (%s)");
    }
    if (result != KV_BB_NOT_IMPLEMENTED) {
        // The plug-in has shown what it read itself; a failure is still one.
        m_lastResult = result;
        if (result != 0) return Failure(L"Read", result, L"Read failed (%s)");
        return OperatorStatus{L"", KV_STATUS_BLACK, L"Read"};
    }
    const __SKVMemoryMapEntry* map = plugin.Program()->GetMemoryMap();
    // Checked before the map is used, because a null map without an exception counts as a map with
    // no regions.
    if (plugin.Caught()) {
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        return Failure(L"Read", KV_MP_UNKNOWN_ERROR, L"Read failed (%s)");
    }
    int count = 0;
    uint64_t total = 0;
    if (map) {
        // The map ends at the entry whose name, start and length are all zero. A nameless region
        // at address 0 still counts as long as it has a length.
        for (; map[count].name[0] || map[count].start || map[count].length; ++count) total += map[count].length;
    }
    m_progress.SetTotal(total);
    // Shared with the follow-up in status.then, so that the bytes outlive this method until the
    // viewer is opened.
    auto buffers = std::make_shared<std::vector<std::unique_ptr<uint8_t[]>>>(count);
    std::vector<const uint8_t*> data(count);
    result = 0;
    for (int i = 0; i < count; ++i) {
        m_progress.SetWeight(map[i].length);
        (*buffers)[i].reset(new (std::nothrow) uint8_t[map[i].length ? map[i].length : 1]());
        // The allocation gives null instead of throwing, so a lack of memory keeps its own code
        // rather than ending as the job's KV_MP_UNKNOWN_ERROR.
        if (!(*buffers)[i]) {
            result = KV_BB_OUT_OF_MEMORY;
            break;
        }
        data[i] = (*buffers)[i].get();
        result = module->Read(map[i].start, map[i].length, (*buffers)[i].get());
        if (result != 0) break;
        m_progress.AddDone(map[i].length);
    }
    m_lastResult = result;
    // One failed region discards those read before it: neither the outcome nor the viewer gets a
    // partial read.
    if (result != 0) return Failure(L"Read", result, L"Read failed (%s)");
    OperatorStatus status = StatusOf(L"Read", 0, L"Read successfully", L"Read failed (%s)");
    std::vector<ReadRegion>& regions = m_recorder.Outcome().regions;
    // The outcome gets its own copy of the bytes. strnlen bounds each name to its array, so a name
    // that fills it without a closing null is taken whole.
    for (int i = 0; i < count; ++i)
        regions.push_back({std::string(map[i].name, strnlen(map[i].name, sizeof map[i].name)), map[i].start,
                           std::vector<uint8_t>(data[i], data[i] + map[i].length)});
    // The viewer opens once the status line says what was read.
    status.then = [this, sections = ReadAllSections(map, count, data.data()), buffers] { m_view.ShowReadAll(sections); };
    return status;
}

OperatorStatus OperationRunner::RunDump(const std::wstring& path) {
    m_progress.Set(1, 0, 1);
    // The narrow path is a temporary that lasts only until Dump returns.
    const int result = m_catalogue.Plugin().ReadModule()->Dump(KVToNarrow(path).c_str());
    m_lastResult = result;
    return StatusOf(L"Dump", result, L"Dump successfully", L"Dump failed (%s)");
}
