/*
 * Keeps production records in an SQLite file that several processes may write, and answers queries
 * over it. Open brings the file to WAL mode and the current schema and prepares the two write
 * statements, so it has to succeed before the other calls can work. A row stored as running has no
 * seq; it gets the next one when it becomes done or interrupted, and uploads go by that order.
 * Failures are kept in m_failure and m_error. After a successful Insert or Complete, Tidy merges
 * what waits in the spool and marks rows whose process is gone.
 */
#include "omniburn/records/RecordsStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "omniburn/records/ProcessIdentity.h"
#include "omniburn/records/RecordJson.h"
#include "omniburn/records/RecordsSchema.h"
#include "omniburn/records/RecordsSpool.h"
#include "omniburn/records/SqliteStatement.h"
#include "omniburn/records/StationIdentity.h"

using namespace records_sql;

namespace {

// Writers wait this long for each other before a record counts as not written.
constexpr std::chrono::milliseconds kDefaultWait(15000);

// Every field of a record but its id and seq, as the statements below number them.
const char* const kFields =
    "uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, board, "
    "chip_id, file_path, file_sha256, operation, result, result_name, status, messages, duration_ms, state, "
    "lot, work_order, operator, board_serial, simulated, pid, process_start, serial";
// Has to match the number of names in kFields, because InsertSql makes one parameter for each and
// BindRecord binds by the same numbers. A new field goes at the end of kFields, with this count
// raised, a bind added and the column read back in Rows.
constexpr int kFieldCount = 28;
// The place of state in kFields; InsertSql tests this parameter a second time to decide on seq.
constexpr int kStateParameter = 20;
// The next place in the order rows become final in.
const char* const kNextSeq = "(SELECT coalesce(max(seq), 0) + 1 FROM records)";

// Builds VALUES (?1,?2, and so on to ?28, then the CASE. A running row gets a NULL seq, a final
// one the highest seq plus one: 41 after 40, and 1 in an empty table. For a uid already in the
// file nothing is inserted and RETURNING gives no row, which is how StepInsert notices it.
std::string InsertSql() {
    std::string values;
    for (int i = 1; i <= kFieldCount; ++i) values += "?" + std::to_string(i) + ",";
    return std::string("INSERT INTO records (") + kFields + ", seq) VALUES (" + values + " CASE WHEN ?" +
           std::to_string(kStateParameter) + " = 'running' THEN NULL ELSE " + kNextSeq +
           " END) ON CONFLICT (uid) DO NOTHING RETURNING id, seq";
}

// Turns the names of kFields into assignments with the numbers InsertSql uses, so that BindRecord
// serves both statements. The uid, number 1, picks the row and is not assigned. A row marked
// interrupted can still be completed and then takes a new seq, so a reader that has passed the old
// one meets it again; a done row does not match.
std::string CompleteSql() {
    std::string sets;
    const std::string fields = kFields;
    int index = 1;
    for (size_t begin = 0; begin < fields.size(); ++index) {
        size_t end = fields.find(',', begin);
        if (end == std::string::npos) end = fields.size();
        const std::string name = fields.substr(begin, end - begin);
        if (index > 1) sets += name + " = ?" + std::to_string(index) + ", ";
        begin = end + 2;
    }
    return "UPDATE records SET " + sets + "seq = " + kNextSeq +
           " WHERE uid = ?1 AND state <> 'done' RETURNING id, seq";
}

// A reset keeps the old bindings, so they are cleared as well: a parameter skipped below, such as
// a negative board index or serial, is then NULL and not the value of the record before.
void BindRecord(sqlite3_stmt* s, const ProductionRecord& r) {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    BindAlways(s, 1, r.uid);
    BindAlways(s, 2, r.time);
    BindAlways(s, 3, r.station);
    BindAlways(s, 4, r.osUser);
    BindAlways(s, 5, r.frontEnd);
    BindText(s, 6, r.product);
    BindText(s, 7, r.pluginLibrary);
    BindText(s, 8, r.pluginVersion);
    if (r.boardIndex >= 0) sqlite3_bind_int(s, 9, r.boardIndex);
    BindText(s, 10, r.board);
    BindText(s, 11, r.chipId);
    BindText(s, 12, r.filePath);
    BindText(s, 13, r.fileSha256);
    BindAlways(s, 14, r.operation);
    sqlite3_bind_int(s, 15, r.result);
    BindAlways(s, 16, r.resultName);
    BindAlways(s, 17, r.status);
    BindAlways(s, 18, KVRecordMessagesText(r.messages));
    sqlite3_bind_int64(s, 19, r.durationMs);
    sqlite3_bind_text(s, kStateParameter, KVRecordStateName(r.state), -1, SQLITE_STATIC);
    BindText(s, 21, r.lot);
    BindText(s, 22, r.workOrder);
    BindText(s, 23, r.operatorName);
    BindText(s, 24, r.boardSerial);
    if (r.simulated >= 0) sqlite3_bind_int(s, 25, r.simulated ? 1 : 0);
    if (r.pid > 0) sqlite3_bind_int64(s, 26, r.pid);
    BindText(s, 27, r.processStart);
    if (r.serial >= 0) sqlite3_bind_int64(s, 28, r.serial);
}

// "250" gives 250 ms and "0" no waiting; "250ms", "-1" or an empty text gives the default, because
// the number has to reach the end of the text and not be negative.
std::chrono::milliseconds WaitFromEnvironment() {
    const char* text = std::getenv("OMNIBURN_RECORDS_WAIT_MS");
    if (!text || !*text) return kDefaultWait;
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    return *end == '\0' && ms >= 0 ? std::chrono::milliseconds(ms) : kDefaultWait;
}

// A filter as SQL conditions over the file's columns, its texts bound in order.
struct Where {
    std::string sql;
    std::vector<std::string> texts;

    // Empty texts and negative numbers leave their condition out. The range includes since and
    // excludes until, so ranges laid end to end share no record. An afterSeq of 0 or more also
    // drops running rows, because their NULL seq compares as true with nothing.
    explicit Where(const RecordFilter& f) {
        const std::pair<const char*, const std::string*> equal[] = {
            {"time >= ?", &f.since},       {"time < ?", &f.until},          {"product = ?", &f.product},
            {"lot = ?", &f.lot},           {"work_order = ?", &f.workOrder}, {"operator = ?", &f.operatorName},
            {"operation = ?", &f.operation}};
        for (const auto& [condition, value] : equal)
            if (!value->empty()) Add(condition, value);
        if (f.serial >= 0) Add(("serial = " + std::to_string(f.serial)).c_str(), nullptr);
        if (f.failedOnly) Add("(state = 'interrupted' OR (state = 'done' AND result <> 0))", nullptr);
        if (f.afterSeq >= 0) Add(("seq > " + std::to_string(f.afterSeq)).c_str(), nullptr);
    }
    // A product and serial 7 give " WHERE product = ? AND serial = 7". Texts are bound in the
    // order of their question marks, so a quote in one stays data; conditions without a text take
    // no place in that numbering.
    void Add(const char* condition, const std::string* text) {
        sql += sql.empty() ? " WHERE " : " AND ";
        sql += condition;
        if (text) texts.push_back(*text);
    }
    void Bind(sqlite3_stmt* s) const {
        for (size_t i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(s, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    // The rows in time order; of the newest `newest` only, when it is not 0.
    std::string Ordered(const std::string& select, size_t newest) const {
        if (!newest) return select + " FROM records" + sql + " ORDER BY time, id";
        // With newest 2 over times 1, 2 and 3, the inner query picks 3 and 2, and the outer one
        // returns them as 2, 3. The id settles equal times in both.
        return select + " FROM records WHERE id IN (SELECT id FROM records" + sql +
               " ORDER BY time DESC, id DESC LIMIT " + std::to_string(newest) + ") ORDER BY time, id";
    }
};

// Rows reads these by position. With id at 0, the positions up to process_start equal the
// parameter numbers of kFields; seq then comes before serial, so serial is column 29 but parameter
// 28.
const char* const kAllFields =
    "SELECT id, uid, time, station, os_user, front_end, product, plugin_library, plugin_version, board_index, "
    "board, chip_id, file_path, file_sha256, operation, result, result_name, status, messages, duration_ms, "
    "state, lot, work_order, operator, board_serial, simulated, pid, process_start, seq, serial";

}  // namespace

RecordsStore::RecordsStore() : m_wait(WaitFromEnvironment()) {}

void RecordsStore::SetWait(std::chrono::milliseconds wait) {
    m_wait = wait;
    if (m_db) sqlite3_busy_timeout(m_db, static_cast<int>(m_wait.count()));
}

bool RecordsStore::Fail(RecordsFailure failure, const std::string& reason) {
    m_failure = failure;
    m_error = "records file " + m_path + ": " + reason;
    return false;
}

bool RecordsStore::FailWithDatabase(int code) {
    // Extended codes carry the primary one in their low byte: SQLITE_IOERR_WRITE, 778, gives 10,
    // SQLITE_IOERR.
    const int primary = code & 0xFF;
    const RecordsFailure failure = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? RecordsFailure::Damaged
                                                                                          : RecordsFailure::Unavailable;
    // The message is that of the connection's latest call, so it has to be read before another
    // call on m_db replaces it.
    std::string reason = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    // SQLite says "disk I/O error" when the disk filled under its log.
    const int system = m_db ? sqlite3_system_errno(m_db) : 0;
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && (system == ENOSPC || system == EDQUOT)))
        reason = "the disk is full";
    if (failure == RecordsFailure::Damaged) reason += " (the file is damaged; it is left as it is)";
    return Fail(failure, reason);
}

bool RecordsStore::Succeeded() {
    m_failure = RecordsFailure::None;
    m_error.clear();
    return true;
}

bool RecordsStore::Exec(const char* sql) {
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK || FailWithDatabase(code);
}

// IMMEDIATE takes the write lock at the start, where the busy timeout applies. A plain BEGIN takes
// it at the first write, and a transaction that has read before that can fail as busy without
// waiting.
bool RecordsStore::Begin() { return Exec("BEGIN IMMEDIATE"); }

// A failed COMMIT can leave the transaction open, and the next BEGIN would fail inside it. Exec
// has stored the reason by then, and Rollback does not touch it.
bool RecordsStore::Commit() {
    if (Exec("COMMIT")) return true;
    Rollback();
    return false;
}

void RecordsStore::Rollback() {
    // SQLite ends the transaction by itself on some errors, such as a full disk; autocommit is on
    // again then, and a ROLLBACK would be an error.
    if (m_db && !sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool RecordsStore::UseWal() {
    // Switching a file to WAL takes it for a moment; SQLite does not wait for
    // that by itself, so two first writers of a new file retry here.
    const auto deadline = std::chrono::steady_clock::now() + m_wait;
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
    // A new, empty file reads as 0, so the upgrade starts at step 1.
    version = sqlite3_column_int(statement.handle, 0);
    return true;
}

bool RecordsStore::Upgrade() {
    // Another process may be upgrading the same file: the write lock decides,
    // and the version is read again under it.
    if (!Begin()) return false;
    int version = 0;
    std::string error;
    bool ok = ReadVersion(version);
    // Under the lock the version may turn out to be current, with nothing left to do. Otherwise
    // the steps and the new version number go in with one commit, so a crash halfway leaves the
    // file at its old version. A file at version 3 gets steps 4 and 5.
    if (ok && version < KV_RECORDS_SCHEMA_VERSION && !KVUpgradeRecordsSchema(m_db, version, error))
        ok = Fail(RecordsFailure::Damaged, error);
    if (ok) return Commit();
    Rollback();
    return false;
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
    // A failed open can still hand back a connection; it holds the message and has to be closed.
    if (code != SQLITE_OK) {
        FailWithDatabase(code);
        Close();
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, static_cast<int>(m_wait.count()));
    int version = 0;
    bool ok = ReadVersion(version);
    // Checked before the switch to WAL and the upgrade, so that a newer file keeps its journal
    // mode and schema.
    if (ok && version > KV_RECORDS_SCHEMA_VERSION)
        ok = Fail(RecordsFailure::Newer, "schema version " + std::to_string(version) + " is newer than version " +
                                             std::to_string(KV_RECORDS_SCHEMA_VERSION) +
                                             ", the newest this Omniburn knows; it is left as it is");
    // WAL lets readers and one writer at a time work side by side; the mode stays with the file.
    if (ok) ok = UseWal();
    if (ok && version < KV_RECORDS_SCHEMA_VERSION) ok = Upgrade();
    // Every record reaches the disk before the operation is reported.
    if (ok) ok = Exec("PRAGMA synchronous=FULL");
    // Prepared once and used again for each write. This has to follow the upgrade, because the
    // statements name columns that later schema steps add.
    for (auto [sql, statement] : {std::pair{InsertSql(), &m_insert}, std::pair{CompleteSql(), &m_complete}}) {
        if (!ok) break;
        code = sqlite3_prepare_v2(m_db, sql.c_str(), -1, statement, nullptr);
        if (code != SQLITE_OK) ok = FailWithDatabase(code);
    }
    if (!ok) {
        const RecordsFailure failure = m_failure;
        const std::string error = m_error;
        Close();
        m_failure = failure;
        m_error = error;
        return false;
    }
    Tidy();
    return true;
}

// Moves the spool into the file and marks the rows of ended processes, as extras to a call that
// has already succeeded. The database wait is 0 meanwhile, so a file locked by another writer is
// not waited for; what was not done is left for a later Tidy. Succeeded drops the failures of
// these tries, so that the caller does not take them for its own.
void RecordsStore::Tidy() {
    sqlite3_busy_timeout(m_db, 0);
    std::string ignored;
    RecordsSpool(m_path).Move([this](const std::vector<ProductionRecord>& records) { return Merge(records); }, ignored);
    int marked = 0;
    MarkInterrupted(marked);
    sqlite3_busy_timeout(m_db, static_cast<int>(m_wait.count()));
    Succeeded();
}

void RecordsStore::Close() {
    // The statements go before the connection they belong to. Finalizing a null pointer does
    // nothing, so Close may run twice or after an Open that did not get far.
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_complete);
    m_insert = m_complete = nullptr;
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// An unknown uid is a success with found false; false is for database errors. The NULL seq of a
// running row comes back as 0.
bool RecordsStore::IdOf(const std::string& uid, int64_t& id, int64_t& seq, bool& found) {
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, "SELECT id, seq FROM records WHERE uid = ?", -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    BindAlways(statement.handle, 1, uid);
    code = sqlite3_step(statement.handle);
    found = code == SQLITE_ROW;
    if (found) {
        id = sqlite3_column_int64(statement.handle, 0);
        seq = sqlite3_column_int64(statement.handle, 1);
        return true;
    }
    return code == SQLITE_DONE || FailWithDatabase(code);
}

// Gives the record the id and seq of its row, be it new or there before; an existing row is not
// changed. keepExisting matters when the uid was neither inserted nor found: true accepts that,
// false makes it a failure.
bool RecordsStore::StepInsert(ProductionRecord& record, bool keepExisting) {
    BindRecord(m_insert, record);
    int code = sqlite3_step(m_insert);
    if (code == SQLITE_ROW) {
        record.id = sqlite3_column_int64(m_insert, 0);
        record.seq = sqlite3_column_int64(m_insert, 1);
        // The uid gives one row at most, so this step runs the statement to its end, where a write
        // outside a transaction is committed and a failing commit shows.
        code = sqlite3_step(m_insert);
    } else if (code == SQLITE_DONE) {
        // The uid is in the file already: a record stored twice is stored once.
        bool found = false;
        sqlite3_reset(m_insert);
        if (!IdOf(record.uid, record.id, record.seq, found)) return false;
        if (!found && !keepExisting) return Fail(RecordsFailure::Unavailable, "the record was not stored");
        return true;
    }
    sqlite3_reset(m_insert);
    return code == SQLITE_DONE || FailWithDatabase(code);
}

// A running state would leave the row open, so it becomes Done; Interrupted is kept. A row that is
// not done is updated. One that is done stays as first stored, and the record gets its id and seq.
// For an unknown uid the record goes in as a new, final row.
bool RecordsStore::StepComplete(ProductionRecord& record) {
    if (record.state == RecordState::Running) record.state = RecordState::Done;
    BindRecord(m_complete, record);
    int code = sqlite3_step(m_complete);
    if (code == SQLITE_ROW) {
        record.id = sqlite3_column_int64(m_complete, 0);
        record.seq = sqlite3_column_int64(m_complete, 1);
        code = sqlite3_step(m_complete);
        sqlite3_reset(m_complete);
        return code == SQLITE_DONE || FailWithDatabase(code);
    }
    sqlite3_reset(m_complete);
    if (code != SQLITE_DONE) return FailWithDatabase(code);
    // Done already (stored once more from a spool), or never stored as running.
    bool found = false;
    if (!IdOf(record.uid, record.id, record.seq, found)) return false;
    return found || StepInsert(record, false);
}

bool RecordsStore::Insert(ProductionRecord& record) {
    if (!m_db) {
        // The reason the file did not open stays the reason.
        if (m_failure == RecordsFailure::None) Fail(RecordsFailure::Unavailable, "not open");
        return false;
    }
    // The uid stays in the caller's record when the write fails, so a second try or a spooled copy
    // is recognised as the same record.
    if (record.uid.empty()) record.uid = KVNewRecordUid();
    // One statement outside any transaction is a transaction of its own.
    if (!StepInsert(record, false)) return false;
    Succeeded();
    // A write that succeeds takes in what waits in the spool.
    if (RecordsSpool(m_path).Waiting()) Tidy();
    return true;
}

// Ends an operation by updating its running row, or stores the record whole. The transaction holds
// the update, the lookup and the possible insert together, so no other writer can add the uid
// between them.
bool RecordsStore::Complete(ProductionRecord& record) {
    if (!m_db) {
        if (m_failure == RecordsFailure::None) Fail(RecordsFailure::Unavailable, "not open");
        return false;
    }
    if (record.uid.empty()) record.uid = KVNewRecordUid();
    if (!Begin()) return false;
    if (!StepComplete(record)) {
        Rollback();
        return false;
    }
    if (!Commit()) return false;
    Succeeded();
    if (RecordsSpool(m_path).Waiting()) Tidy();
    return true;
}

// Tidy passes this to the spool's Move, which holds the exclusive spool lock while it runs. It
// therefore uses the Step methods: Insert or Complete would see the spool waiting and start a
// second Move that waits for that same lock. One transaction covers the batch, so a failure stores
// none of it and the spool keeps its lines.
bool RecordsStore::Merge(const std::vector<ProductionRecord>& records) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    if (!Begin()) return false;
    // A copy, because the steps write id, seq and state into the record. A running record is added
    // when its uid is missing and does not put an ended row back to running.
    for (ProductionRecord record : records) {
        const bool ok = record.state == RecordState::Running ? StepInsert(record, true) : StepComplete(record);
        if (!ok) {
            Rollback();
            return false;
        }
    }
    return Commit() && Succeeded();
}

// Gathers the running rows whose process is gone, then updates them under the write lock. Rows of
// other stations are left out, because a process id means something only on the machine that gave
// it.
bool RecordsStore::MarkInterrupted(int& marked) {
    marked = 0;
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    struct Gone {
        int64_t id;
        std::string status;
    };
    std::vector<Gone> gone;
    {
        // Reading waits for nobody (WAL); only a file that has such rows is written.
        Statement statement;
        int code = sqlite3_prepare_v2(m_db,
                                      "SELECT id, pid, process_start, operation FROM records "
                                      "WHERE state = 'running' AND station = ?",
                                      -1, &statement.handle, nullptr);
        if (code != SQLITE_OK) return FailWithDatabase(code);
        BindAlways(statement.handle, 1, KVStationName());
        while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) {
            const int64_t pid = sqlite3_column_int64(statement.handle, 1);
            if (!KVProcessGone(pid, ColumnText(statement.handle, 2))) continue;
            gone.push_back({sqlite3_column_int64(statement.handle, 0),
                            ColumnText(statement.handle, 3) + " interrupted: process " + std::to_string(pid) +
                                " ended before the operation did"});
        }
        if (code != SQLITE_DONE) return FailWithDatabase(code);
    }
    if (gone.empty()) return true;
    if (!Begin()) return false;
    Statement update;
    // The state is tested again, because a row may have been completed between the reading and
    // BEGIN; it is then left alone and not counted. Each update sees the one before: with a
    // highest seq of 40, three rows get 41, 42 and 43.
    int code = sqlite3_prepare_v2(m_db,
                                  (std::string("UPDATE records SET state = 'interrupted', status = ?, seq = ") +
                                   kNextSeq + " WHERE id = ? AND state = 'running'")
                                      .c_str(),
                                  -1, &update.handle, nullptr);
    if (code != SQLITE_OK) {
        Rollback();
        return FailWithDatabase(code);
    }
    for (const Gone& g : gone) {
        sqlite3_reset(update.handle);
        BindAlways(update.handle, 1, g.status);
        sqlite3_bind_int64(update.handle, 2, g.id);
        code = sqlite3_step(update.handle);
        if (code != SQLITE_DONE) {
            // Stored before the rollback, which would replace the connection's message.
            FailWithDatabase(code);
            Rollback();
            return false;
        }
        marked += sqlite3_changes(m_db);
    }
    return Commit();
}

// Adds the message at the end of the JSON array, as '$[#]' is the place after the last element; a
// value that is no array starts afresh from '[]'. SQLite works out the assignments from the row as
// it was, so seq still sees 'running' although state is set in the same statement. A row
// interrupted before keeps its seq. A done or unknown uid changes nothing and still counts as
// success.
bool RecordsStore::Interrupt(const std::string& uid, const std::string& status, const std::string& message) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(
        m_db,
        (std::string("UPDATE records SET status = ?, messages = json_insert(CASE WHEN "
                     "json_valid(messages) AND json_type(messages) = 'array' THEN messages ELSE '[]' END, '$[#]', ?), "
                     "seq = CASE WHEN state = 'running' THEN ") +
         kNextSeq + " ELSE seq END, state = 'interrupted' WHERE uid = ? AND state <> 'done'")
            .c_str(),
        -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    BindAlways(statement.handle, 1, status);
    BindAlways(statement.handle, 2, message);
    BindAlways(statement.handle, 3, uid);
    code = sqlite3_step(statement.handle);
    return code == SQLITE_DONE ? Succeeded() : FailWithDatabase(code);
}

// Removes the row only while it is running. It has no seq then, so readers that go by seq have not
// met it.
bool RecordsStore::Forget(const std::string& uid) {
    return ExecBound("DELETE FROM records WHERE uid = ? AND state = 'running'",
                     [&](sqlite3_stmt* s) { BindAlways(s, 1, uid); }) &&
           Succeeded();
}

// An unknown uid gives true with found false and leaves the record as it was.
bool RecordsStore::Find(const std::string& uid, ProductionRecord& record, bool& found) {
    found = false;
    return Rows(std::string(kAllFields) + " FROM records WHERE uid = ?",
                [&](sqlite3_stmt* s) { BindAlways(s, 1, uid); },
                [&](const ProductionRecord& r) {
                    record = r;
                    found = true;
                });
}

// Needs a SELECT that starts with kAllFields, and gives each row to the callback while the
// statement is open. Rows handed over before a failing step are not taken back, so the result has
// to be checked before they are relied on.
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
        // NULL becomes -1, because 0 is a value of its own; simulated and serial follow the same
        // rule.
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
        KVRecordStateOf(ColumnText(s, 20), r.state);
        r.lot = ColumnText(s, 21);
        r.workOrder = ColumnText(s, 22);
        r.operatorName = ColumnText(s, 23);
        r.boardSerial = ColumnText(s, 24);
        r.simulated = sqlite3_column_type(s, 25) == SQLITE_NULL ? -1 : sqlite3_column_int(s, 25) != 0;
        r.pid = sqlite3_column_int64(s, 26);
        r.processStart = ColumnText(s, 27);
        r.seq = sqlite3_column_int64(s, 28);
        r.serial = sqlite3_column_type(s, 29) == SQLITE_NULL ? -1 : sqlite3_column_int64(s, 29);
        row(r);
    }
    if (code != SQLITE_DONE) return FailWithDatabase(code);
    return true;
}

bool RecordsStore::Query(const RecordFilter& filter, const std::function<void(const ProductionRecord&)>& row) {
    const Where where(filter);
    return Rows(where.Ordered(kAllFields, filter.newest), [&](sqlite3_stmt* s) { where.Bind(s); }, row);
}

const std::vector<RecordColumn>& RecordsStore::AllColumns() {
    static const std::vector<RecordColumn> all = [] {
        std::vector<RecordColumn> columns;
        for (int c = 0; c < RC_COUNT; ++c) columns.push_back(static_cast<RecordColumn>(c));
        return columns;
    }();
    return all;
}

// Reads just the chosen columns and copies no text: the pointers belong to SQLite and last until
// the next step, so the callback has to copy what it keeps. begin runs once, before the first row
// or, without rows, at the end. An error before the first row returns without it, so a caller can
// hold back its output until the query works.
bool RecordsStore::Scan(const RecordFilter& filter, const std::vector<RecordColumn>& columns,
                        const std::function<void()>& begin, const std::function<void(const RecordRow&)>& row) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    std::string select = "SELECT ";
    // Time and lot give "SELECT time, lot"; an empty list gives no valid SELECT and fails at the
    // prepare.
    for (size_t i = 0; i < columns.size(); ++i) select += (i ? ", " : "") + std::string(KVRecordColumnName(columns[i]));
    const Where where(filter);
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, where.Ordered(select, filter.newest).c_str(), -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    sqlite3_stmt* s = statement.handle;
    where.Bind(s);
    RecordRow r;
    bool begun = false;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        if (!begun) {
            begin();
            begun = true;
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            const int c = static_cast<int>(i);
            RecordField& f = r.field[columns[i]];
            // The type is asked first, because SQLite leaves it undefined once a value has been
            // converted. The size comes after the text, because it counts the bytes of the
            // converted form.
            f.null = sqlite3_column_type(s, c) == SQLITE_NULL;
            f.text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            f.size = static_cast<size_t>(sqlite3_column_bytes(s, c));
            if (!f.text) f.text = "";
        }
        row(r);
    }
    if (code != SQLITE_DONE) return FailWithDatabase(code);
    if (!begun) begin();
    return true;
}

// total() adds up conditions that are 0 or 1 and gives 0 where sum() would give NULL, so a filter
// that matches nothing still gives numbers. Ungrouped there is one row even without records, and
// the three NULLs keep the counts in columns 3 to 6, where CountsOf reads them in both forms.
bool RecordsStore::CountRows(const RecordFilter& filter, bool grouped, const std::function<void(sqlite3_stmt*)>& row) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    const Where where(filter);
    std::string sql = std::string("SELECT ") + (grouped ? "product, lot, operation" : "NULL, NULL, NULL") +
                      ", total(state = 'done' AND result = 0), total(state = 'done' AND result <> 0),"
                      " total(state = 'interrupted'), total(state = 'running') FROM records" +
                      where.sql;
    if (grouped) sql += " GROUP BY product, lot, operation ORDER BY product, lot, operation";
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    where.Bind(statement.handle);
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) row(statement.handle);
    return code == SQLITE_DONE || FailWithDatabase(code);
}

namespace {

RecordCounts CountsOf(sqlite3_stmt* s) {
    RecordCounts counts;
    counts.passed = sqlite3_column_int64(s, 3);
    counts.failed = sqlite3_column_int64(s, 4);
    counts.interrupted = sqlite3_column_int64(s, 5);
    counts.running = sqlite3_column_int64(s, 6);
    return counts;
}

}  // namespace

bool RecordsStore::Summary(const RecordFilter& filter, std::vector<RecordSummary>& rows) {
    rows.clear();
    return CountRows(filter, true, [&](sqlite3_stmt* s) {
        rows.push_back({ColumnText(s, 0), ColumnText(s, 1), ColumnText(s, 2), CountsOf(s)});
    });
}

bool RecordsStore::Counts(const RecordFilter& filter, RecordCounts& counts) {
    counts = RecordCounts{};
    return CountRows(filter, false, [&](sqlite3_stmt* s) { counts = CountsOf(s); });
}

// Gives final rows in the order they became final. A running row has a NULL seq and does not
// match; it gets a higher seq when it ends, so a reader going on from its last seq meets it then.
// After 40, with limit 2, rows 41 and 42 come first.
bool RecordsStore::QueryAfter(int64_t afterSeq, size_t limit, const std::function<void(const ProductionRecord&)>& row) {
    const std::string sql = std::string(kAllFields) + " FROM records WHERE seq > ? ORDER BY seq LIMIT ?";
    return Rows(sql, [&](sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, afterSeq);
        sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(limit));
    }, row);
}

bool RecordsStore::CountAfter(int64_t afterSeq, int64_t& count) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, "SELECT count(*) FROM records WHERE seq > ?", -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    sqlite3_bind_int64(statement.handle, 1, afterSeq);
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
    BindAlways(statement.handle, 1, server);
    code = sqlite3_step(statement.handle);
    if (code == SQLITE_ROW) {
        mark.instance = ColumnText(statement.handle, 0);
        mark.lastId = sqlite3_column_int64(statement.handle, 1);
        mark.tried = ColumnText(statement.handle, 2);
        mark.error = ColumnText(statement.handle, 3);
        return true;
    }
    // No row for this server is no error: the mark keeps its defaults.
    return code == SQLITE_DONE || FailWithDatabase(code);
}

bool RecordsStore::ExecBound(const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, sql, -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    bind(statement.handle);
    code = sqlite3_step(statement.handle);
    return code == SQLITE_DONE || FailWithDatabase(code);
}

// Within one instance the mark does not move back: with 120 stored, a late 100 leaves 120. For
// another instance the old number does not count, so 100 replaces 120. IS treats two NULLs as
// equal, which = would not.
bool RecordsStore::MarkUploaded(const std::string& server, const std::string& instance, int64_t lastId,
                                const std::string& tried) {
    return ExecBound(
        "INSERT INTO uploads (server, instance, last_id, tried, error) VALUES (?, ?, ?, ?, NULL) "
        "ON CONFLICT (server) DO UPDATE SET "
        " last_id = CASE WHEN uploads.instance IS excluded.instance THEN max(uploads.last_id, excluded.last_id)"
        " ELSE excluded.last_id END,"
        " instance = excluded.instance, tried = excluded.tried, error = NULL",
        [&](sqlite3_stmt* s) {
            BindAlways(s, 1, server);
            BindText(s, 2, instance);
            sqlite3_bind_int64(s, 3, lastId);
            BindAlways(s, 4, tried);
        });
}

// Takes over the highest mark that another server entry holds for the same instance, so that
// uploads under this entry can go on from there. With an empty instance, or one this entry has
// already, nothing changes and the result is true with adopted false.
bool RecordsStore::AdoptUploadMark(const std::string& server, const std::string& instance, bool& adopted) {
    adopted = false;
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    UploadMark own;
    if (!ReadUploadMark(server, own)) return false;
    if (own.instance == instance || instance.empty()) return true;
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, "SELECT max(last_id) FROM uploads WHERE instance = ? AND server <> ?", -1,
                                  &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    BindAlways(statement.handle, 1, instance);
    BindAlways(statement.handle, 2, server);
    code = sqlite3_step(statement.handle);
    if (code != SQLITE_ROW) return FailWithDatabase(code);
    // max() over no rows still gives one row, holding NULL: no other entry has this instance.
    if (sqlite3_column_type(statement.handle, 0) == SQLITE_NULL) return true;
    const int64_t lastId = sqlite3_column_int64(statement.handle, 0);
    if (!ExecBound("INSERT INTO uploads (server, instance, last_id) VALUES (?, ?, ?) "
                    "ON CONFLICT (server) DO UPDATE SET instance = excluded.instance, last_id = excluded.last_id",
                    [&](sqlite3_stmt* s) {
                        BindAlways(s, 1, server);
                        BindAlways(s, 2, instance);
                        sqlite3_bind_int64(s, 3, lastId);
                    }))
        return false;
    adopted = true;
    return true;
}

// Leaves instance and last_id alone, so the next upload can go on from the last success. A server
// without a row gets one with the schema's last_id of 0 and no instance.
bool RecordsStore::NoteUploadFailure(const std::string& server, const std::string& tried, const std::string& error) {
    return ExecBound(
        "INSERT INTO uploads (server, tried, error) VALUES (?, ?, ?) "
        "ON CONFLICT (server) DO UPDATE SET tried = excluded.tried, error = excluded.error",
        [&](sqlite3_stmt* s) {
            BindAlways(s, 1, server);
            BindAlways(s, 2, tried);
            BindAlways(s, 3, error);
        });
}
