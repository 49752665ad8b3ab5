// The frame of every chip operation: its outcome, its production record and
// the view's news of both.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "omniburn/core/ProgrammingHost.h"
#include "omniburn/core/status/ResultName.h"
#include "omniburn/records/RecordTime.h"
#include "shared/TextConvert.h"

int64_t KVSteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// "a.b.c.d" of a packed version, one hexadecimal digit per part.
std::string VersionText(uint32_t packed) {
    char text[32];
    std::snprintf(text, sizeof text, "%X.%X.%X.%X", (packed >> 12) & 15, (packed >> 8) & 15, (packed >> 4) & 15,
                  packed & 15);
    return text;
}

}  // namespace

void ProgrammingHost::BeginOperation(const char* name, bool usesFile) {
    m_outcome = OperationOutcome{};
    m_outcome.operation = name;
    m_outcome.startedMs = KVUtcNowMs();
    m_operationUsesFile = usesFile;
    m_operationOpen = true;
    m_tap.Start();
    {
        std::lock_guard lock(m_jobMutex);
        m_operationSteadyStart = KVSteadyMs();
        m_job = JobState{JobPhase::Running, KVToWide(name), L"", {}};
    }
    m_view.ShowJob(Job());
}

void ProgrammingHost::EndJob(JobPhase phase, const Status* status, int64_t durationMs, bool workerJob) {
    {
        std::lock_guard lock(m_jobMutex);
        m_job.phase = phase;
        m_job.result = status ? status->text : std::wstring();
        m_job.elapsed = std::chrono::milliseconds(durationMs);
    }
    if (status) m_view.ShowStatus(status->text, status->colour);
    // A full bar says the job is done; a bar nothing ever moved goes back to empty.
    if (workerJob && phase == JobPhase::Passed)
        m_view.SetProgress(100);
    else if (workerJob && !m_progressReported)
        m_view.SetProgress(0);
    m_view.ShowJob(Job());
}

void ProgrammingHost::CancelOperation(bool workerJob) {
    m_tap.Stop();
    m_operationOpen = false;
    EndJob(JobPhase::Cancelled, nullptr, KVSteadyMs() - m_operationSteadyStart, workerJob);
}

void ProgrammingHost::FinishOperation(int result, const Status& status, bool workerJob) {
    m_outcome.result = result;
    m_outcome.resultName = KVResultName(result);
    m_outcome.status = KVToNarrow(status.text);
    m_outcome.messages = m_tap.Stop();
    // The box comes after the status line, but it belongs to the operation.
    if (!status.explanation.empty()) m_outcome.messages.push_back(KVToNarrow(status.explanation));
    m_outcome.durationMs = KVSteadyMs() - m_operationSteadyStart;
    if (m_selectedProduct >= 0) m_outcome.product = KVToNarrow(m_products[m_selectedProduct]);
    if (m_operationUsesFile && m_fileLoaded) {
        // Absolute, so that the record names the file wherever the tool was started.
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(KVToNarrow(m_filePath), error);
        m_outcome.filePath = error ? KVToNarrow(m_filePath) : path.lexically_normal().string();
        m_outcome.fileSha256 = m_fileSha256;
    }
    m_operationOpen = false;
    WriteRecord();
    // The operator reads how it ended before any box asks for attention.
    EndJob(result == 0 ? JobPhase::Passed : JobPhase::Failed, &status, m_outcome.durationMs, workerJob);
    m_view.OperationEnded(m_outcome);
    ShowAfterStatus(status);
}

void ProgrammingHost::WriteRecord() {
    ProductionRecord record;
    record.time = KVUtcTimeText(m_outcome.startedMs);
    record.station = m_station;
    record.osUser = m_osUser;
    record.frontEnd = m_frontEnd;
    record.product = m_outcome.product;
    if (IKVMemProgram* program = m_plugin.Program()) {
        record.pluginLibrary = KVToNarrow(m_libraryPath);
        if (const __SKVProgramInfo* info = program->GetLibraryInfo()) record.pluginVersion = VersionText(info->version);
    }
    record.boardIndex = m_board ? m_boardIndex : -1;
    if (m_board) record.board = m_boardDescription;
    record.chipId = m_outcome.chipId;
    record.filePath = m_outcome.filePath;
    record.fileSha256 = m_outcome.fileSha256;
    record.operation = m_outcome.operation;
    record.result = m_outcome.result;
    record.resultName = m_outcome.resultName;
    record.status = m_outcome.status;
    record.messages = m_outcome.messages;
    record.durationMs = m_outcome.durationMs;
    // A file that failed to open is tried again at every record: the operator may mend it meanwhile.
    if (!m_records.IsOpen() && !m_records.Open(m_recordsFile)) {
        m_outcome.recordError = m_records.Error();
        return;
    }
    if (!m_records.Insert(record)) {
        m_outcome.recordError = m_records.Error();
        m_records.Close();
        return;
    }
    m_outcome.recorded = true;
    m_outcome.recordId = record.id;
    m_outcome.recordUid = record.uid;
}

void ProgrammingHost::RecordNotStarted(const std::string& operation, int result, const std::wstring& status) {
    if (m_jobRunning) return;
    BeginOperation(operation.c_str(), false);
    FinishOperation(result, {status, KV_STATUS_RED, KVToWide(operation)});
    m_lastResult = result;
}
