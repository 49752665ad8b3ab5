#include "omniburn/recordserver/RecordsUploader.h"

#include <vector>

#include "omniburn/recordserver/ArrayParameter.h"
#include "omniburn/recordserver/CopyRows.h"
#include "omniburn/recordserver/ServerText.h"
#include "omniburn/recordserver/ServerSchema.h"
#include "omniburn/records/RecordJson.h"
#include "omniburn/records/RecordTime.h"

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr auto kBatchTimeout = std::chrono::seconds(120);
constexpr size_t kBatch = 5000;

// A batch the server may hold some of already: one array per column, the
// records' own columns, then the row id in the station's file.
const char* const kInsert =
    "INSERT INTO omniburn.records (uid, time, station, os_user, front_end, product, plugin_library, plugin_version,"
    " board_index, board, chip_id, file_path, file_sha256, operation, result, result_name, status, messages,"
    " duration_ms, station_id) "
    "SELECT uid, time::timestamptz, station, os_user, front_end, product, plugin_library, plugin_version,"
    " board_index, board, chip_id, file_path, file_sha256, operation, result, result_name, status, messages::jsonb,"
    " duration_ms, station_id "
    "FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[],"
    " $9::integer[], $10::text[], $11::text[], $12::text[], $13::text[], $14::text[], $15::integer[], $16::text[],"
    " $17::text[], $18::text[], $19::bigint[], $20::bigint[])"
    " AS r(uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, board,"
    " chip_id, file_path, file_sha256, operation, result, result_name, status, messages, duration_ms, station_id) "
    // Without a conflict target, a station's user needs no right to read the table.
    "ON CONFLICT DO NOTHING";

// A batch goes as binary COPY rows first, the fastest way in; a record the
// server holds already makes it fail whole, and the batch goes as kInsert.
const char* const kCopy =
    "COPY omniburn.records (uid, time, station, os_user, front_end, product, plugin_library, plugin_version,"
    " board_index, board, chip_id, file_path, file_sha256, operation, result, result_name, status, messages,"
    " duration_ms, station_id) FROM STDIN (FORMAT binary)";
constexpr const char* kUniqueViolation = "23505";

std::string ServerMessages(const ProductionRecord& r) {
    std::vector<std::string> messages;
    for (const std::string& m : r.messages) messages.push_back(KVServerText(m));
    return KVRecordMessagesText(messages);
}

// The batch as COPY rows; false when a record's time is no time (kInsert lets the server say why).
bool BatchRows(const std::vector<ProductionRecord>& batch, std::string& data) {
    CopyRows rows;
    for (const ProductionRecord& r : batch) {
        int64_t ms = 0;
        if (!KVParseRecordTime(r.time, 0, ms)) return false;
        rows.Row(20);
        rows.Text(r.uid);
        rows.Timestamp(ms);
        rows.Text(r.station);
        rows.Text(r.osUser);
        rows.Text(r.frontEnd);
        rows.Text(r.product, true);
        rows.Text(r.pluginLibrary, true);
        rows.Text(r.pluginVersion, true);
        if (r.boardIndex >= 0)
            rows.Int4(r.boardIndex);
        else
            rows.Null();
        rows.Text(r.board, true);
        rows.Text(r.chipId, true);
        rows.Text(r.filePath, true);
        rows.Text(r.fileSha256, true);
        rows.Text(r.operation);
        rows.Int4(r.result);
        rows.Text(r.resultName);
        rows.Text(r.status);
        rows.Jsonb(ServerMessages(r));
        rows.Int8(r.durationMs);
        rows.Int8(r.id);
    }
    data = rows.Finish();
    return true;
}

std::vector<PgParam> BatchParams(const std::vector<ProductionRecord>& batch) {
    using A = ArrayParameter;
    std::vector<A> c(20, A(A::Text));
    c[8] = A(A::Int4);
    c[14] = A(A::Int4);
    c[18] = A(A::Int8);
    c[19] = A(A::Int8);
    for (const ProductionRecord& r : batch) {
        c[0].AddText(r.uid);
        c[1].AddText(r.time);
        c[2].AddText(r.station);
        c[3].AddText(r.osUser);
        c[4].AddText(r.frontEnd);
        c[5].AddText(r.product, true);
        c[6].AddText(r.pluginLibrary, true);
        c[7].AddText(r.pluginVersion, true);
        if (r.boardIndex >= 0)
            c[8].AddInt(r.boardIndex);
        else
            c[8].AddNull();
        c[9].AddText(r.board, true);
        c[10].AddText(r.chipId, true);
        c[11].AddText(r.filePath, true);
        c[12].AddText(r.fileSha256, true);
        c[13].AddText(r.operation);
        c[14].AddInt(r.result);
        c[15].AddText(r.resultName);
        c[16].AddText(r.status);
        c[17].AddText(ServerMessages(r));
        c[18].AddInt(r.durationMs);
        c[19].AddInt(r.id);
    }
    std::vector<PgParam> params;
    for (const A& column : c) params.push_back(column.Param());
    return params;
}

}  // namespace

RecordsUploader::RecordsUploader(ServerAddress address, int stopFd)
    : m_address(std::move(address)), m_session(stopFd) {}

std::string RecordsUploader::ServerError(const std::string& reason) const {
    std::string error = "records server " + m_address.shown + ": " + reason;
    if (reason.find("password") != std::string::npos)
        error += " (the password comes from ~/.pgpass, PGPASSFILE or PGPASSWORD)";
    return error;
}

bool RecordsUploader::Connect(std::string& error) {
    if (m_session.IsOpen()) return true;
    if (!m_session.Connect(m_address.conninfo, kConnectTimeout)) {
        error = ServerError(m_session.Error());
        return false;
    }
    // A batch is marked sent once the server has it on its disk, whatever the
    // server's default: with synchronous_commit off a crash loses commits it confirmed.
    if (!m_session.Exec("SET synchronous_commit TO on", {}, kConnectTimeout)) {
        error = ServerError(m_session.Error());
        m_session.Close();
        return false;
    }
    const ServerSchema schema = KVPrepareServerSchema(m_session, true);
    if (schema.state != ServerSchemaState::Ready) {
        error = ServerError(schema.error);
        m_session.Close();
        return false;
    }
    m_instance = schema.instance;
    return true;
}

bool RecordsUploader::SendBatch(RecordsStore& store, int64_t& lastId, UploadPass& pass) {
    std::vector<ProductionRecord> batch;
    if (!store.QueryAfter(lastId, kBatch, [&](const ProductionRecord& r) { batch.push_back(r); })) {
        pass.error = store.Error();
        pass.fileFailed = true;
        return false;
    }
    if (batch.empty()) return false;
    std::string rows;
    bool sent = BatchRows(batch, rows) && m_session.CopyIn(kCopy, rows, kBatchTimeout);
    if (!sent && m_session.IsOpen() && (rows.empty() || m_session.SqlState() == kUniqueViolation))
        sent = m_session.Exec(kInsert, BatchParams(batch), kBatchTimeout);
    if (!sent) {
        pass.error = ServerError(m_session.Error());
        return false;
    }
    pass.sent += static_cast<int64_t>(batch.size());
    pass.stored += m_session.Affected();
    lastId = batch.back().id;
    // Should this mark be lost, the batch goes again and the server keeps it once.
    if (!store.MarkUploaded(m_address.shown, m_instance, lastId, KVUtcTimeText(KVUtcNowMs()))) {
        pass.error = store.Error();
        pass.fileFailed = true;
        return false;
    }
    return true;
}

UploadPass RecordsUploader::SendPending(RecordsStore& store, bool connectAlways, bool fromStart) {
    UploadPass pass;
    // What waits is what the file's mark says: the mark never goes back.
    auto finish = [&] {
        if (!pass.ok) store.NoteUploadFailure(m_address.shown, KVUtcTimeText(KVUtcNowMs()), pass.error);
        UploadMark now;
        int64_t pending = 0;
        pass.pending = store.ReadUploadMark(m_address.shown, now) && store.CountAfter(now.lastId, pending) ? pending : -1;
        return pass;
    };
    UploadMark mark;
    if (!store.ReadUploadMark(m_address.shown, mark)) {
        pass.error = store.Error();
        pass.fileFailed = true;
        return pass;
    }
    int64_t lastId = fromStart ? 0 : mark.lastId;
    if (!m_address.Usable()) {
        pass.error = m_address.error;
        return finish();
    }
    int64_t waiting = 0;
    if (!store.CountAfter(lastId, waiting)) {
        pass.error = store.Error();
        pass.fileFailed = true;
        return pass;
    }
    if (waiting == 0 && !connectAlways) {
        pass.ok = true;
        return finish();
    }
    if (!Connect(pass.error)) return finish();
    if (mark.instance != m_instance) {
        // Another server, or its records made anew: it is sent everything.
        lastId = 0;
        if (!store.MarkUploaded(m_address.shown, m_instance, 0, KVUtcTimeText(KVUtcNowMs()))) {
            pass.error = store.Error();
            pass.fileFailed = true;
            return finish();
        }
    }
    while (SendBatch(store, lastId, pass)) {
    }
    pass.ok = pass.error.empty();
    if (!pass.ok && !m_session.IsOpen()) m_instance.clear();
    return finish();
}
