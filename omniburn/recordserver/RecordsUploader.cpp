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

// The columns a batch fills, in the order of PutRecord, with their array
// types for InsertSql and how it casts the texts.
struct ServerColumn {
    const char* name;
    const char* array;
    const char* cast;
};
const ServerColumn kColumns[] = {
    {"uid", "text", ""},           {"time", "text", "::timestamptz"}, {"station", "text", ""},
    {"os_user", "text", ""},       {"front_end", "text", ""},         {"product", "text", ""},
    {"plugin_library", "text", ""}, {"plugin_version", "text", ""},   {"board_index", "integer", ""},
    {"board", "text", ""},         {"chip_id", "text", ""},           {"file_path", "text", ""},
    {"file_sha256", "text", ""},   {"operation", "text", ""},         {"result", "integer", ""},
    {"result_name", "text", ""},   {"status", "text", ""},            {"messages", "text", "::jsonb"},
    {"duration_ms", "bigint", ""}, {"station_id", "bigint", ""},      {"state", "text", ""},
    {"lot", "text", ""},           {"work_order", "text", ""},        {"\"operator\"", "text", ""},
    {"board_serial", "text", ""},  {"simulated", "boolean", ""},      {"serial", "bigint", ""},
};
constexpr int16_t kFields = sizeof kColumns / sizeof kColumns[0];

std::string ColumnList() {
    std::string list;
    for (const ServerColumn& c : kColumns) list += (list.empty() ? "" : ", ") + std::string(c.name);
    return list;
}

// A batch the server may hold some of already: one array per column.
std::string InsertSql() {
    std::string select, arrays, names;
    int n = 0;
    for (const ServerColumn& c : kColumns) {
        const std::string name = c.name[0] == '"' ? "operator_" : c.name;
        select += (n ? ", " : "") + name + c.cast;
        arrays += (n ? ", $" : "$") + std::to_string(n + 1) + "::" + c.array + "[]";
        names += (n ? ", " : "") + name;
        ++n;
    }
    // Without a conflict target, a station's user needs no right to read the table.
    return "INSERT INTO omniburn.records (" + ColumnList() + ") SELECT " + select + " FROM unnest(" + arrays +
           ") AS r(" + names + ") ON CONFLICT DO NOTHING";
}

// A batch goes as binary COPY rows first, the fastest way in; a record the
// server holds already makes it fail whole, and the batch goes as InsertSql.
std::string CopySql() { return "COPY omniburn.records (" + ColumnList() + ") FROM STDIN (FORMAT binary)"; }
constexpr const char* kUniqueViolation = "23505";

std::string ServerMessages(const ProductionRecord& r) {
    std::vector<std::string> messages;
    for (const std::string& m : r.messages) messages.push_back(KVServerText(m));
    return KVRecordMessagesText(messages);
}

// A record's values in the order of the columns the statements name, handed
// to `put`, which writes them as COPY fields or array elements.
template <typename Put>
void PutRecord(const ProductionRecord& r, Put& put) {
    put.Text(r.uid);
    put.Time(r.time);
    put.Text(r.station);
    put.Text(r.osUser);
    put.Text(r.frontEnd);
    put.Text(r.product, true);
    put.Text(r.pluginLibrary, true);
    put.Text(r.pluginVersion, true);
    if (r.boardIndex >= 0)
        put.Int4(r.boardIndex);
    else
        put.Null();
    put.Text(r.board, true);
    put.Text(r.chipId, true);
    put.Text(r.filePath, true);
    put.Text(r.fileSha256, true);
    put.Text(r.operation);
    put.Int4(r.result);
    put.Text(r.resultName);
    put.Text(r.status);
    put.Json(ServerMessages(r));
    put.Int8(r.durationMs);
    put.Int8(r.id);
    put.Text(KVRecordStateName(r.state));
    put.Text(r.lot, true);
    put.Text(r.workOrder, true);
    put.Text(r.operatorName, true);
    put.Text(r.boardSerial, true);
    if (r.simulated >= 0)
        put.Bool(r.simulated != 0);
    else
        put.Null();
    if (r.serial >= 0)
        put.Int8(r.serial);
    else
        put.Null();
}

// Into one COPY row: the time as timestamptz, the messages as jsonb.
struct CopyPut {
    CopyRows& rows;
    bool ok = true;  // false when a record's time is no time
    void Text(const std::string& text, bool emptyIsNull = false) { rows.Fields().Text(text, emptyIsNull); }
    void Int4(int32_t value) { rows.Fields().Int4(value); }
    void Int8(int64_t value) { rows.Fields().Int8(value); }
    void Bool(bool value) { rows.Fields().Bool(value); }
    void Null() { rows.Fields().Null(); }
    void Json(const std::string& json) { rows.Jsonb(json); }
    void Time(const std::string& time) {
        int64_t ms = 0;
        ok = ok && KVParseRecordTime(time, 0, ms);
        rows.Timestamp(ms);
    }
};

// Into the next element of each column's array; the statement casts the texts.
struct ArrayPut {
    std::vector<ArrayParameter>& columns;
    size_t at = 0;
    BinaryFields& Next() { return columns[at++ % columns.size()].Elements(); }
    void Text(const std::string& text, bool emptyIsNull = false) { Next().Text(text, emptyIsNull); }
    void Int4(int32_t value) { Next().Int4(value); }
    void Int8(int64_t value) { Next().Int8(value); }
    void Bool(bool value) { Next().Bool(value); }
    void Null() { Next().Null(); }
    void Json(const std::string& json) { Next().Text(json); }
    void Time(const std::string& time) { Next().Text(time); }
};

// The batch as COPY rows; false when a record's time is no time (InsertSql lets the server say why).
bool BatchRows(const std::vector<ProductionRecord>& batch, std::string& data) {
    CopyRows rows;
    CopyPut put{rows};
    for (const ProductionRecord& r : batch) {
        rows.Row(kFields);
        PutRecord(r, put);
    }
    if (!put.ok) return false;
    data = rows.Finish();
    return true;
}

std::vector<PgParam> BatchParams(const std::vector<ProductionRecord>& batch) {
    using A = ArrayParameter;
    std::vector<A> columns;
    for (const ServerColumn& c : kColumns)
        columns.push_back(A(c.array == std::string("integer")  ? A::Int4
                            : c.array == std::string("bigint") ? A::Int8
                            : c.array == std::string("boolean") ? A::Bool
                                                                : A::Text));
    ArrayPut put{columns};
    for (const ProductionRecord& r : batch) PutRecord(r, put);
    std::vector<PgParam> params;
    for (const A& column : columns) params.push_back(column.Param());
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
    // At every pass: the server's records may have been made anew since the last.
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
    bool sent = BatchRows(batch, rows) && m_session.CopyIn(CopySql(), rows, kBatchTimeout);
    if (!sent && m_session.IsOpen() && (rows.empty() || m_session.SqlState() == kUniqueViolation))
        sent = m_session.Exec(InsertSql(), BatchParams(batch), kBatchTimeout);
    if (!sent) {
        pass.error = ServerError(m_session.Error());
        return false;
    }
    pass.sent += static_cast<int64_t>(batch.size());
    pass.stored += m_session.Affected();
    lastId = batch.back().seq;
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
    // An idle station holds no connection: tens of them would fill the
    // server's, and a kept one may meet the server's idle timeout.
    auto finish = [&] {
        m_session.Close();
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
    // The same server under another setting (TLS, the host's spelling) has
    // what it had: its records' instance says which server it is.
    bool adopted = false;
    if (!store.AdoptUploadMark(m_address.shown, m_instance, adopted) ||
        (adopted && !store.ReadUploadMark(m_address.shown, mark))) {
        pass.error = store.Error();
        pass.fileFailed = true;
        return finish();
    }
    if (adopted && !fromStart) lastId = mark.lastId;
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
    return finish();
}
