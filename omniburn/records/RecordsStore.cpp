#include "omniburn/records/RecordsStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

#include "omniburn/records/RecordJson.h"
#include "omniburn/records/RecordsSchema.h"
#include "omniburn/records/StationIdentity.h"

namespace {

// Writers wait this long for each other before a record counts as not written.
constexpr int kBusyTimeoutMs = 15000;

const char* const kColumns =
    "uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, board, "
    "chip_id, file_path, file_sha256, operation, result, result_name, status, messages, duration_ms";

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    if (text.empty())
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* statement, int index) {
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, index)) : "";
}

// Finalizes a statement when it goes out of scope.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

}  // namespace

bool RecordsStore::Fail(RecordsFailure failure, const std::string& reason) {
    m_failure = failure;
    m_error = "records file " + m_path + ": " + reason;
    return false;
}

bool RecordsStore::FailWithDatabase(int code) {
    const int primary = code & 0xFF;
    const RecordsFailure failure = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? RecordsFailure::Damaged
                                                                                          : RecordsFailure::Unavailable;
    std::string reason = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    if (failure == RecordsFailure::Damaged) reason += " (the file is damaged; it is left as it is)";
    return Fail(failure, reason);
}

bool RecordsStore::Exec(const char* sql) {
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK || FailWithDatabase(code);
}

bool RecordsStore::UseWal() {
    // Switching a file to WAL takes it for a moment; SQLite does not wait for
    // that by itself, so two first writers of a new file retry here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        Statement statement;
        int code = sqlite3_prepare_v2(m_db, "PRAGMA journal_mode=WAL", -1, &statement.handle, nullptr);
        if (code == SQLITE_OK) code = sqlite3_step(statement.handle);
        if (code == SQLITE_ROW) {
            const std::string mode = ColumnText(statement.handle, 0);
            if (mode == "wal") return true;
            return Fail(RecordsFailure::Unavailable, "cannot use write-ahead logging (journal mode " + mode + ")");
        }
        const int primary = code & 0xFF;
        if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
            return FailWithDatabase(code);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool RecordsStore::ReadVersion(int& version) {
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &statement.handle, nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(statement.handle);
    if (code != SQLITE_ROW) return FailWithDatabase(code);
    version = sqlite3_column_int(statement.handle, 0);
    return true;
}

bool RecordsStore::Upgrade() {
    // Another process may be upgrading the same file: the write lock decides,
    // and the version is read again under it.
    if (!Exec("BEGIN IMMEDIATE")) return false;
    int version = 0;
    std::string error;
    bool ok = ReadVersion(version);
    if (ok && version < KV_RECORDS_SCHEMA_VERSION && !KVUpgradeRecordsSchema(m_db, version, error))
        ok = Fail(RecordsFailure::Damaged, error);
    if (ok) ok = Exec("COMMIT");
    if (!ok) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok;
}

bool RecordsStore::Open(const std::string& path, bool create) {
    Close();
    m_path = path;
    m_failure = RecordsFailure::None;
    m_error.clear();
    struct stat info{};
    if (!create && stat(path.c_str(), &info) != 0) return Fail(RecordsFailure::Missing, "no such file");
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int code = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (code != SQLITE_OK) {
        FailWithDatabase(code);
        Close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    int version = 0;
    bool ok = ReadVersion(version);
    if (ok && version > KV_RECORDS_SCHEMA_VERSION)
        ok = Fail(RecordsFailure::Newer, "schema version " + std::to_string(version) + " is newer than version " +
                                             std::to_string(KV_RECORDS_SCHEMA_VERSION) +
                                             ", the newest this Omniburn knows; it is left as it is");
    // WAL lets readers and one writer at a time work side by side; the mode stays with the file.
    if (ok) ok = UseWal();
    if (ok && version < KV_RECORDS_SCHEMA_VERSION) ok = Upgrade();
    // Every record reaches the disk before the operation is reported.
    if (ok) ok = Exec("PRAGMA synchronous=FULL");
    if (ok) {
        const std::string sql = std::string("INSERT INTO records (") + kColumns +
                                ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
        code = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_insert, nullptr);
        if (code != SQLITE_OK) ok = FailWithDatabase(code);
    }
    if (!ok) {
        const RecordsFailure failure = m_failure;
        const std::string error = m_error;
        Close();
        m_failure = failure;
        m_error = error;
    }
    return ok;
}

void RecordsStore::Close() {
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool RecordsStore::Insert(ProductionRecord& record) {
    if (!m_db) {
        // The reason the file did not open stays the reason.
        if (m_failure == RecordsFailure::None) Fail(RecordsFailure::Unavailable, "not open");
        return false;
    }
    if (record.uid.empty()) record.uid = KVNewRecordUid();
    sqlite3_stmt* s = m_insert;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    BindText(s, 1, record.uid);
    BindText(s, 2, record.time);
    sqlite3_bind_text(s, 3, record.station.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 4, record.osUser.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 5, record.frontEnd.c_str(), -1, SQLITE_TRANSIENT);
    BindText(s, 6, record.product);
    BindText(s, 7, record.pluginLibrary);
    BindText(s, 8, record.pluginVersion);
    if (record.boardIndex >= 0)
        sqlite3_bind_int(s, 9, record.boardIndex);
    else
        sqlite3_bind_null(s, 9);
    BindText(s, 10, record.board);
    BindText(s, 11, record.chipId);
    BindText(s, 12, record.filePath);
    BindText(s, 13, record.fileSha256);
    sqlite3_bind_text(s, 14, record.operation.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 15, record.result);
    sqlite3_bind_text(s, 16, record.resultName.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 17, record.status.c_str(), -1, SQLITE_TRANSIENT);
    const std::string messages = KVRecordMessagesText(record.messages);
    sqlite3_bind_text(s, 18, messages.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 19, record.durationMs);
    // One statement outside any transaction is a transaction of its own.
    const int code = sqlite3_step(s);
    if (code != SQLITE_DONE) {
        FailWithDatabase(code);
        sqlite3_reset(s);
        return false;
    }
    record.id = sqlite3_last_insert_rowid(m_db);
    sqlite3_reset(s);
    m_failure = RecordsFailure::None;
    m_error.clear();
    return true;
}

bool RecordsStore::Rows(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
                        const std::function<void(const ProductionRecord&)>& row) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    sqlite3_stmt* s = statement.handle;
    bind(s);
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        ProductionRecord r;
        r.id = sqlite3_column_int64(s, 0);
        r.uid = ColumnText(s, 1);
        r.time = ColumnText(s, 2);
        r.station = ColumnText(s, 3);
        r.osUser = ColumnText(s, 4);
        r.frontEnd = ColumnText(s, 5);
        r.product = ColumnText(s, 6);
        r.pluginLibrary = ColumnText(s, 7);
        r.pluginVersion = ColumnText(s, 8);
        r.boardIndex = sqlite3_column_type(s, 9) == SQLITE_NULL ? -1 : sqlite3_column_int(s, 9);
        r.board = ColumnText(s, 10);
        r.chipId = ColumnText(s, 11);
        r.filePath = ColumnText(s, 12);
        r.fileSha256 = ColumnText(s, 13);
        r.operation = ColumnText(s, 14);
        r.result = sqlite3_column_int(s, 15);
        r.resultName = ColumnText(s, 16);
        r.status = ColumnText(s, 17);
        r.messages = KVRecordMessagesOf(ColumnText(s, 18));
        r.durationMs = sqlite3_column_int64(s, 19);
        row(r);
    }
    if (code != SQLITE_DONE) return FailWithDatabase(code);
    return true;
}

bool RecordsStore::Query(const RecordFilter& filter, const std::function<void(const ProductionRecord&)>& row) {
    std::string sql = std::string("SELECT id, ") + kColumns + " FROM records";
    std::vector<std::string> binds;
    std::string where;
    auto condition = [&](const char* text, const std::string* value) {
        where += where.empty() ? " WHERE " : " AND ";
        where += text;
        if (value) binds.push_back(*value);
    };
    if (!filter.since.empty()) condition("time >= ?", &filter.since);
    if (!filter.until.empty()) condition("time < ?", &filter.until);
    if (!filter.product.empty()) condition("product = ?", &filter.product);
    if (filter.failedOnly) condition("result <> 0", nullptr);
    if (filter.afterId > 0) condition("id > :after", nullptr);
    sql += where;
    if (filter.newest)
        sql = "SELECT * FROM (" + sql + " ORDER BY time DESC, id DESC LIMIT " + std::to_string(filter.newest) + ")";
    sql += " ORDER BY time, id";
    return Rows(sql, [&](sqlite3_stmt* s) {
        for (size_t i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(s, static_cast<int>(i + 1), binds[i].c_str(), -1, SQLITE_TRANSIENT);
        if (filter.afterId > 0) sqlite3_bind_int64(s, sqlite3_bind_parameter_index(s, ":after"), filter.afterId);
    }, row);
}

bool RecordsStore::QueryAfter(int64_t afterId, size_t limit, const std::function<void(const ProductionRecord&)>& row) {
    const std::string sql = std::string("SELECT id, ") + kColumns + " FROM records WHERE id > ? ORDER BY id LIMIT ?";
    return Rows(sql, [&](sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, afterId);
        sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
    }, row);
}

bool RecordsStore::CountAfter(int64_t afterId, int64_t& count) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM records WHERE id > ?", -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    sqlite3_bind_int64(statement.handle, 1, afterId);
    code = sqlite3_step(statement.handle);
    if (code != SQLITE_ROW) return FailWithDatabase(code);
    count = sqlite3_column_int64(statement.handle, 0);
    return true;
}

bool RecordsStore::ReadUploadMark(const std::string& server, UploadMark& mark) {
    mark = UploadMark{};
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, "SELECT instance, last_id, tried, error FROM uploads WHERE server = ?", -1,
                                  &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    sqlite3_bind_text(statement.handle, 1, server.c_str(), -1, SQLITE_TRANSIENT);
    code = sqlite3_step(statement.handle);
    if (code == SQLITE_ROW) {
        mark.instance = ColumnText(statement.handle, 0);
        mark.lastId = sqlite3_column_int64(statement.handle, 1);
        mark.tried = ColumnText(statement.handle, 2);
        mark.error = ColumnText(statement.handle, 3);
        return true;
    }
    return code == SQLITE_DONE || FailWithDatabase(code);
}

bool RecordsStore::UpsertMark(const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, sql, -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    bind(statement.handle);
    code = sqlite3_step(statement.handle);
    return code == SQLITE_DONE || FailWithDatabase(code);
}

bool RecordsStore::MarkUploaded(const std::string& server, const std::string& instance, int64_t lastId,
                                const std::string& tried) {
    return UpsertMark(
        "INSERT INTO uploads (server, instance, last_id, tried, error) VALUES (?, ?, ?, ?, NULL) "
        "ON CONFLICT (server) DO UPDATE SET "
        " last_id = CASE WHEN uploads.instance IS excluded.instance THEN max(uploads.last_id, excluded.last_id)"
        " ELSE excluded.last_id END,"
        " instance = excluded.instance, tried = excluded.tried, error = NULL",
        [&](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, server.c_str(), -1, SQLITE_TRANSIENT);
            BindText(s, 2, instance);
            sqlite3_bind_int64(s, 3, lastId);
            sqlite3_bind_text(s, 4, tried.c_str(), -1, SQLITE_TRANSIENT);
        });
}

bool RecordsStore::NoteUploadFailure(const std::string& server, const std::string& tried, const std::string& error) {
    return UpsertMark(
        "INSERT INTO uploads (server, tried, error) VALUES (?, ?, ?) "
        "ON CONFLICT (server) DO UPDATE SET tried = excluded.tried, error = excluded.error",
        [&](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, server.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 2, tried.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 3, error.c_str(), -1, SQLITE_TRANSIENT);
        });
}
