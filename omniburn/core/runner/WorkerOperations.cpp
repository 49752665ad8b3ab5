// The chip operations that run on the worker, in their common frame.
#include <cstring>
#include <memory>
#include <new>

#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/status/ReadAllText.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/core/status/TextFill.h"
#include "shared/TextConvert.h"

namespace {

const std::vector<FileFilter> kDumpFilters = {{L"All Files(*.*)", L"*.*"}};

}  // namespace

bool ProgrammingHost::StartJob(const char* operation, const wchar_t* failureFormat,
                               std::function<std::optional<Status>()> body) {
    if (!HasWorker()) {
        if (!operation) CancelOperation();
        return false;
    }
    if (operation) BeginOperation(operation, false);
    m_jobRunning = true;
    m_progressReported = false;
    // Held at once, before the worker takes the job, so that nothing can be
    // pressed twice; the bar shows at once that work goes on.
    m_view.ApplyControls(ComputeControls(true));
    m_view.SetProgress(KV_PROGRESS_UNKNOWN);
    const int dispatched = m_pool.Dispatch([this, failureFormat, body = std::move(body)] {
        // The plug-in's calls are guarded; this catches what the job's own code throws.
        std::optional<Status> status;
        try {
            status = body();
        } catch (...) {
            m_lastResult = KV_MP_UNKNOWN_ERROR;
            status = Status{KVFill(failureFormat, {KVToWide(KVResultName(KV_MP_UNKNOWN_ERROR))}), KV_STATUS_RED,
                            KVToWide(m_outcome.operation)};
        }
        // The operator reads how it ended before any box asks for attention.
        if (status)
            FinishOperation(m_lastResult, *status, true);
        else
            CancelOperation(true);
        UpdateControls();
        // Cleared last: commands stay refused until the job makes no more view calls.
        m_jobRunning = false;
    });
    if (dispatched != 0) {
        CancelOperation(true);
        m_jobRunning = false;
        UpdateControls();
    }
    return dispatched == 0;
}

bool ProgrammingHost::BlankCheck() {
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
    return StartJob("Dump", L"Dump failed (%s)", [this] { return RunDump(); });
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunBlankCheck() {
    SetCounters(1, 0, 1);
    const int result = m_plugin.ProgramModule()->BlankCheck();
    m_lastResult = result;
    return Outcome(L"Blank Check", result, L"Blank check successfully", L"Blank check failed (%s)");
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunErase() {
    SetCounters(1, 0, 1);
    const int result = m_plugin.ProgramModule()->Erase();
    m_lastResult = result;
    return Outcome(L"Erase", result, L"Erase successfully", L"Erase failed (%s)");
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunProgramOrVerify(bool verify) {
    IKVMemProgramModule* module = m_plugin.ProgramModule();
    SetCounters(1, 0, 1);
    const std::string path = KVToNarrow(m_filePath);
    int result = verify ? module->VerifyFile(path.c_str()) : module->ProgramFile(path.c_str());
    if (result == KV_BB_NOT_IMPLEMENTED) {
        SetCounters(0, 0, 0);
        // What the whole-file offer reported no longer counts.
        m_progressReported = false;
        m_view.SetProgress(KV_PROGRESS_UNKNOWN);
        uint64_t total = 0;
        for (const __SKVProgramBlock* block : m_blocks) total += block->length;
        m_total = total;
        result = 0;
        for (const __SKVProgramBlock* block : m_blocks) {
            m_weight = block->length;
            result = verify ? module->VerifyBlock(block->start, block->length, block->data)
                            : module->ProgramBlock(block->start, block->length, block->data);
            if (result != 0) break;
            m_done += block->length;
        }
    }
    m_lastResult = result;
    return verify ? Outcome(L"Verify", result, L"Verify successfully", L"Verify failed (%s)")
                  : Outcome(L"Program", result, L"Program successfully", L"Program failed (%s)");
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunRead() {
    IKVMemReadModule* module = m_plugin.ReadModule();
    SetCounters(0, 0, 0);
    int result = module->ReadAll();
    // What the plug-in threw is a failure, not a read it showed itself or an empty map.
    if (m_plugin.Caught()) {
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        return Failed(L"Read", KV_MP_UNKNOWN_ERROR, L"Read failed (%s)");
    }
    if (result != KV_BB_NOT_IMPLEMENTED) {
        // The plug-in has shown what it read itself; a failure is still one.
        m_lastResult = result;
        if (result != 0) return Failed(L"Read", result, L"Read failed (%s)");
        return Status{L"", KV_STATUS_BLACK, L"Read"};
    }
    const __SKVMemoryMapEntry* map = m_plugin.Program()->GetMemoryMap();
    if (m_plugin.Caught()) {
        m_lastResult = KV_MP_UNKNOWN_ERROR;
        return Failed(L"Read", KV_MP_UNKNOWN_ERROR, L"Read failed (%s)");
    }
    int count = 0;
    uint64_t total = 0;
    if (map) {
        for (; map[count].name[0] || map[count].start || map[count].length; ++count) total += map[count].length;
    }
    m_total = total;
    auto buffers = std::make_shared<std::vector<std::unique_ptr<uint8_t[]>>>(count);
    std::vector<const uint8_t*> data(count);
    result = 0;
    for (int i = 0; i < count; ++i) {
        m_weight = map[i].length;
        (*buffers)[i].reset(new (std::nothrow) uint8_t[map[i].length ? map[i].length : 1]());
        if (!(*buffers)[i]) {
            result = KV_BB_OUT_OF_MEMORY;
            break;
        }
        data[i] = (*buffers)[i].get();
        result = module->Read(map[i].start, map[i].length, (*buffers)[i].get());
        if (result != 0) break;
        m_done += map[i].length;
    }
    m_lastResult = result;
    if (result != 0) return Failed(L"Read", result, L"Read failed (%s)");
    Status status = Succeeded(L"Read", L"Read successfully");
    for (int i = 0; i < count; ++i)
        m_outcome.regions.push_back({std::string(map[i].name, strnlen(map[i].name, sizeof map[i].name)), map[i].start,
                                     std::vector<uint8_t>(data[i], data[i] + map[i].length)});
    // The viewer opens once the status line says what was read.
    status.then = [this, sections = ReadAllSections(map, count, data.data()), buffers] { m_view.ShowReadAll(sections); };
    return status;
}

std::optional<ProgrammingHost::Status> ProgrammingHost::RunDump() {
    SetCounters(1, 0, 1);
    std::wstring path;
    if (!m_view.ChooseFileToSave(kDumpFilters, L"", path)) {
        m_lastResult = 0;
        return std::nullopt;
    }
    const int result = m_plugin.ReadModule()->Dump(KVToNarrow(path).c_str());
    m_lastResult = result;
    return Outcome(L"Dump", result, L"Dump successfully", L"Dump failed (%s)");
}
