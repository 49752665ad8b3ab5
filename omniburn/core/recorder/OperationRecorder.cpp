/*
 * Carries a chip operation from start to end in two forms: the outcome its callers read and the
 * production record built from it. Begin resets the outcome and prepares m_running; Finish updates
 * the outcome and completes the row under the uid and process kept in m_running. For a numbered
 * operation Begin makes just the uid, and BeginNumbered stores the row under it.
 */
#include "omniburn/core/recorder/OperationRecorder.h"

#include <cstdio>
#include <filesystem>

#include "omniburn/core/status/ResultName.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/StationIdentity.h"
#include "shared/KVMemProgram.h"

namespace {

// "a.b.c.d" of a packed version, one hexadecimal digit per part.
std::string VersionText(uint32_t packed) {
    // Only the low 16 bits count: 0x1A2F gives "1.A.2.F".
    char text[32];
    std::snprintf(text, sizeof text, "%X.%X.%X.%X", (packed >> 12) & 15, (packed >> 8) & 15, (packed >> 4) & 15,
                  packed & 15);
    return text;
}

}  // namespace

OperationRecorder::OperationRecorder() : m_station(KVStationName()), m_osUser(KVOsUserName()) {}

void OperationRecorder::UseRecordsFile(const std::string& path) {
    m_records.SetPath(path);
    m_recordsFile = path;
}

bool OperationRecorder::OpenStore(std::string& why) {
    RecordsStore& store = m_records.Store();
    if (store.IsOpen() || store.Open(m_records.Path())) return true;
    // The reason is copied before Close, so it does not depend on what closing does to the store's
    // error text.
    why = store.Error();
    store.Close();
    return false;
}

OperationOutcome& OperationRecorder::Begin(const std::string& operation, const RecordFacts& facts, bool rowLater) {
    m_outcome = OperationOutcome{};
    m_outcome.operation = operation;
    m_outcome.startedMs = KVUtcNowMs();
    m_outcome.product = facts.product;
    // What it would come to should its process end now: a failure, until it ends.
    m_outcome.result = KV_MP_UNKNOWN_ERROR;
    m_outcome.resultName = KVResultName(KV_MP_UNKNOWN_ERROR);
    m_outcome.status = operation + " running";
    // Must come before RecordOf, which reads the path and digest from the outcome and not from the
    // facts.
    TakeFile(facts);
    m_running = RecordOf(facts);
    // A delayed row needs its uid now: the outcome shows it from here on, and BeginNumbered
    // carries it over.
    if (rowLater)
        m_running.uid = KVNewRecordUid();
    else
        m_records.Begin(m_running);
    m_outcome.recordUid = m_running.uid;
    return m_outcome;
}

RecordWrite OperationRecorder::BeginNumbered(const RecordFacts& facts, const SerialDraw& draw) {
    // Saved because the assignment below replaces the whole of m_running, while the row must keep
    // the uid already given to the outcome.
    const std::string uid = m_running.uid;
    TakeFile(facts);
    m_running = RecordOf(facts);
    m_running.uid = uid;
    const RecordWrite write = m_records.BeginNumbered(m_running, draw);
    // From the outcome the serial also reaches the final record, which RecordOf builds anew.
    m_outcome.serial = m_running.serial;
    return write;
}

void OperationRecorder::TakeFile(const RecordFacts& facts) {
    // Cleared before the early return, so that facts without an image also remove a path taken at
    // Begin.
    m_outcome.filePath.clear();
    m_outcome.fileSha256.clear();
    if (facts.filePath.empty()) return;
    // Absolute, so that the record names the file wherever the tool was started.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(facts.filePath, error);
    // Started in /work/a, "../b/x.hex" becomes "/work/b/x.hex". If no absolute path can be formed,
    // the given text is kept.
    m_outcome.filePath = error ? facts.filePath : path.lexically_normal().string();
    m_outcome.fileSha256 = facts.fileSha256;
}

void OperationRecorder::Cancel() {
    m_records.Discard(m_running);
    // Just the uid is cleared, as its row is being discarded; the other findings stay in the
    // outcome.
    m_outcome.recordUid.clear();
}

const OperationOutcome& OperationRecorder::Finish(int result, const std::string& status,
                                                  std::vector<std::string> messages, int64_t durationMs,
                                                  const RecordFacts& facts) {
    m_outcome.result = result;
    m_outcome.resultName = KVResultName(result);
    m_outcome.status = status;
    m_outcome.messages = std::move(messages);
    m_outcome.durationMs = durationMs;
    // Product and file are taken again because they may have changed since Begin, and both must be
    // in the outcome before Write builds the record.
    m_outcome.product = facts.product;
    TakeFile(facts);
    Write(facts);
    return m_outcome;
}

// Draws on the outcome for the operation's findings and on the facts for plug-in and board, so the
// outcome has to be up to date first. It sets no uid or process fields; callers that continue an
// existing row supply them.
ProductionRecord OperationRecorder::RecordOf(const RecordFacts& facts) const {
    ProductionRecord record;
    // The time is that of the start, so the running row and the finished one agree.
    record.time = KVUtcTimeText(m_outcome.startedMs);
    record.station = m_station;
    record.osUser = m_osUser;
    record.frontEnd = m_frontEnd;
    record.product = m_outcome.product;
    if (facts.plugin) {
        record.pluginLibrary = facts.pluginLibrary;
        if (const __SKVProgramInfo* info = facts.plugin->GetLibraryInfo()) record.pluginVersion = VersionText(info->version);
    }
    // Without a board in the facts the index is -1, even if SetBoardIdentity stored one earlier.
    record.boardIndex = facts.board ? m_boardIndex : -1;
    if (facts.board) {
        record.board = m_boardDescription;
        record.boardSerial = m_boardSerial;
        record.simulated = m_boardSimulated;
    }
    record.chipId = m_outcome.chipId;
    record.filePath = m_outcome.filePath;
    record.fileSha256 = m_outcome.fileSha256;
    record.operation = m_outcome.operation;
    record.result = m_outcome.result;
    record.resultName = m_outcome.resultName;
    record.status = m_outcome.status;
    record.messages = m_outcome.messages;
    record.durationMs = m_outcome.durationMs;
    record.serial = m_outcome.serial;
    record.lot = m_tags.lot;
    record.workOrder = m_tags.workOrder;
    record.operatorName = m_tags.operatorName;
    return record;
}

void OperationRecorder::Write(const RecordFacts& facts) {
    ProductionRecord record = RecordOf(facts);
    // The same row as Begin's, by its uid and process.
    record.uid = m_running.uid;
    record.pid = m_running.pid;
    record.processStart = m_running.processStart;
    const RecordWrite write = m_records.Finish(record);
    m_outcome.recordUid = record.uid;
    // A record that was not stored leaves the operation's own result untouched. The reason goes to
    // recordError, and recordDeferred lets RecordTrouble tell a spooled record from a lost one.
    if (write.fate != RecordFate::Written) {
        m_outcome.recordError = write.reason;
        m_outcome.recordDeferred = write.fate == RecordFate::Deferred;
        return;
    }
    m_outcome.recorded = true;
    m_outcome.recordId = record.id;
    m_outcome.recordUid = record.uid;
}
