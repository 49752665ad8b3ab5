// The chip operations that run on the worker, in their common frame.
#include <cstring>
#include <memory>
#include <new>

#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/ReadAllText.h"
#include "omniburn/core/ResultName.h"
#include "omniburn/core/TextFill.h"
#include "shared/TextConvert.h"

namespace {

const std::vector<FileFilter> kDumpFilters = {{L"All Files(*.*)", L"*.*"}};

}  // namespace

// `operation` names the operation the job runs; null when the job continues
// one already begun (Program and Verify begin with their ID check).
bool ProgrammingHost::StartJob(const char* operation, const wchar_t* failureFormat,
                               std::function<std::optional<Status>()> body) {
    if (!HasWorker()) {
        // An operation begun by an earlier step would otherwise stay open, as no job will end it.
        if (!operation) CancelOperation();
        return false;
    }
    if (operation) BeginOperation(operation, false);
    // Set before Dispatch, because a quick job may clear the flag before Dispatch returns; setting
    // it afterwards would leave commands refused.
    m_jobRunning = true;
    // The job keeps `failureFormat` as a bare pointer, so callers must pass text that outlives it,
    // such as a literal.
    const int dispatched = m_pool.Dispatch([this, failureFormat, body = std::move(body)] {
        m_view.ApplyControls(ComputeControls(true));
        // The plug-in's calls are guarded; this catches what the job's own code throws.
        std::optional<Status> status;
        try {
            status = body();
        } catch (...) {
            // Replaces whatever code the body stored before it threw, since FinishOperation
            // reports m_lastResult.
            m_lastResult = KV_MP_UNKNOWN_ERROR;
            status = Status{KVFill(failureFormat, {KVToWide(KVResultName(KV_MP_UNKNOWN_ERROR))}), KV_STATUS_RED};
        }
        // Only a missing status cancels. A status with empty text, as RunRead returns after the
        // plug-in's own ReadAll, still finishes the operation.
        if (status)
            FinishOperation(m_lastResult, *status);
        else
            CancelOperation();
        UpdateControls();
        // Cleared last: commands stay refused until the job makes no more view calls.
        m_jobRunning = false;
    });
    // The job will not run, so the ending it would have made is done here.
    if (dispatched != 0) {
        CancelOperation();
        m_jobRunning = false;
    }
    return dispatched == 0;
}

bool ProgrammingHost::BlankCheck() {
    // Uses the same rule that greys the command in the view, asked as if no job ran. It must come
    // first, because RunBlankCheck uses the plug-in's module without a null test.
    if (m_jobRunning || !ComputeControls(false).blankCheck) return false;
    return StartJob("Blank Check", L"Blank check failed (%s)", [this] { return RunBlankCheck(); });
}

bool ProgrammingHost::Erase() {
    if (m_jobRunning || !ComputeControls(false).erase) return false;
    return StartJob("Erase", L"Erase failed (%s)", [this] { return RunErase(); });
}

bool ProgrammingHost::Read() {
    if (m_jobRunning || !ComputeControls(false).read) return false;
    return StartJob("Read", L"Read failed (%s)", [this] { return RunRead(); });
}

bool ProgrammingHost::Dump() {
    if (m_jobRunning || !ComputeControls(false).dump) return false;
    // The output file is asked for inside the job, after the operation has begun, so RunDump can
    // still end in a cancel.
    return StartJob("Dump", L"Dump failed (%s)", [this] { return RunDump(); });
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunBlankCheck() {
    // The whole check counts as one unit of work, set before the call because the plug-in may
    // report progress during it.
    SetCounters(1, 0, 1);
    m_view.SetProgress(0);
    const int result = m_plugin.ProgramModule()->BlankCheck();
    m_lastResult = result;
    return Outcome(result, L"Blank check successfully", L"Blank check failed (%s)");
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunErase() {
    SetCounters(1, 0, 1);
    m_view.SetProgress(0);
    const int result = m_plugin.ProgramModule()->Erase();
    m_lastResult = result;
    return Outcome(result, L"Erase successfully", L"Erase failed (%s)");
}

// Offers the plug-in the whole file first. Only KV_BB_NOT_IMPLEMENTED leads to the block loop; any
// other code, failures included, is final.
std::optional<ProgrammingHost::Status> ProgrammingHost::RunProgramOrVerify(bool verify) {
    IKVMemProgramModule* module = m_plugin.ProgramModule();
    SetCounters(1, 0, 1);
    m_view.SetProgress(0);
    const std::string path = KVToNarrow(m_filePath);
    int result = verify ? module->VerifyFile(path.c_str()) : module->ProgramFile(path.c_str());
    if (result == KV_BB_NOT_IMPLEMENTED) {
        SetCounters(0, 0, 0);
        m_view.SetProgress(0);
        uint64_t total = 0;
        for (const __SKVProgramBlock* block : m_blocks) total += block->length;
        // Progress now counts bytes. With blocks of 256 and 768 the total is 1024, and the second
        // block starts with 256 done and a weight of 768.
        m_total = total;
        result = 0;
        for (const __SKVProgramBlock* block : m_blocks) {
            m_weight = block->length;
            result = verify ? module->VerifyBlock(block->start, block->length, block->data)
                            : module->ProgramBlock(block->start, block->length, block->data);
            // Stops at the first failing block; blocks already programmed stay so, and m_done
            // leaves out the failed one.
            if (result != 0) break;
            m_done += block->length;
        }
    }
    m_lastResult = result;
    return verify ? Outcome(result, L"Verify successfully", L"Verify failed (%s)")
                  : Outcome(result, L"Program successfully", L"Program failed (%s)");
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunRead() {
    IKVMemReadModule* module = m_plugin.ReadModule();
    SetCounters(0, 0, 0);
    m_view.SetProgress(0);
    // The plug-in may read and show everything itself; only KV_BB_NOT_IMPLEMENTED makes the host
    // read region by region below.
    int result = module->ReadAll();
    // What the plug-in threw is a failure, not a read it showed itself or an empty map.
    if (m_plugin.Caught()) {
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        return ReportFailure(KV_MP_UNKNOWN_ERROR, L"Read failed (%s)");
    }
    if (result != KV_BB_NOT_IMPLEMENTED) {
        // The plug-in has shown what it read itself.
        m_lastResult = result;
        return Status{L"", KV_STATUS_BLACK};
    }
    const __SKVMemoryMapEntry* map = m_plugin.Program()->GetMemoryMap();
    if (m_plugin.Caught()) {
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        return ReportFailure(KV_MP_UNKNOWN_ERROR, L"Read failed (%s)");
    }
    int count = 0;
    uint64_t total = 0;
    if (map) {
        // The map ends at the first entry whose name, start and length are all empty or zero, so a
        // named region at address 0 still counts. A null map gives no regions.
        for (; map[count].name[0] || map[count].start || map[count].length; ++count) total += map[count].length;
    }
    m_total = total;
    std::vector<std::unique_ptr<uint8_t[]>> buffers(count);
    std::vector<const uint8_t*> data(count);
    result = 0;
    for (int i = 0; i < count; ++i) {
        m_weight = map[i].length;
        // With nothrow a failed allocation becomes a result code and takes the normal failure
        // path. The trailing () zeroes the buffer, and a region of length 0 still gets one byte.
        buffers[i].reset(new (std::nothrow) uint8_t[map[i].length ? map[i].length : 1]());
        if (!buffers[i]) {
            result = KV_BB_OUT_OF_MEMORY;
            break;
        }
        data[i] = buffers[i].get();
        result = module->Read(map[i].start, map[i].length, buffers[i].get());
        if (result != 0) break;
        m_done += map[i].length;
    }
    m_lastResult = result;
    // One failed region fails the whole read: bytes already read from earlier regions are dropped,
    // not shown.
    if (result != 0) return ReportFailure(result, L"Read failed (%s)");
    ReportSuccess();
    // The outcome takes copies, because the buffers are freed when this method returns.
    for (int i = 0; i < count; ++i)
        m_outcome.regions.push_back({std::string(map[i].name, strnlen(map[i].name, sizeof map[i].name)), map[i].start,
                                     std::vector<uint8_t>(data[i], data[i] + map[i].length)});
    // Returns only when the operator closes the viewer, so the job keeps running, and commands
    // stay refused, until then.
    m_view.ShowReadAll(ReadAllSections(map, count, data.data()));
    return Status{L"Read successfully", KV_STATUS_BLACK};
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunDump() {
    SetCounters(1, 0, 1);
    m_view.SetProgress(0);
    std::wstring path;
    if (!m_view.ChooseFileToSave(kDumpFilters, path)) {
        // Dismissing the chooser is no failure: the code is set to 0, the plug-in is not called,
        // and the empty return makes StartJob cancel the operation.
        m_lastResult = 0;
        return std::nullopt;
    }
    const int result = m_plugin.ReadModule()->Dump(KVToNarrow(path).c_str());
    m_lastResult = result;
    return Outcome(result, L"Dump successfully", L"Dump failed (%s)");
}
