#include "omniburn/records/RecordsSchema.h"

#include <sqlite3.h>

namespace {

const char* const kSteps[KV_RECORDS_SCHEMA_VERSION] = {
    // 1
    "CREATE TABLE records ("
    " id INTEGER PRIMARY KEY,"
    " time TEXT NOT NULL,"
    " station TEXT NOT NULL,"
    " os_user TEXT NOT NULL,"
    " front_end TEXT NOT NULL,"
    " product TEXT,"
    " plugin_library TEXT,"
    " plugin_version TEXT,"
    " board_index INTEGER,"
    " board TEXT,"
    " chip_id TEXT,"
    " file_path TEXT,"
    " file_sha256 TEXT,"
    " operation TEXT NOT NULL,"
    " result INTEGER NOT NULL,"
    " result_name TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " messages TEXT NOT NULL DEFAULT '[]',"
    " duration_ms INTEGER NOT NULL);"
    "CREATE INDEX records_time ON records(time);",
    // 2
    "ALTER TABLE records ADD COLUMN uid TEXT;"
    "UPDATE records SET uid = lower(hex(randomblob(16))) WHERE uid IS NULL;"
    "CREATE UNIQUE INDEX records_uid ON records(uid);",
    // 3
    "CREATE TABLE uploads ("
    " server TEXT PRIMARY KEY,"
    " instance TEXT,"
    " last_id INTEGER NOT NULL DEFAULT 0,"
    " tried TEXT,"
    " error TEXT);",
    // 4: every row so far is final, in the order it was stored, so that an
    // upload mark (a row id until now) means the same in the new order.
    "ALTER TABLE records ADD COLUMN state TEXT NOT NULL DEFAULT 'done';"
    "ALTER TABLE records ADD COLUMN seq INTEGER;"
    "ALTER TABLE records ADD COLUMN pid INTEGER;"
    "ALTER TABLE records ADD COLUMN process_start TEXT;"
    "ALTER TABLE records ADD COLUMN lot TEXT;"
    "ALTER TABLE records ADD COLUMN work_order TEXT;"
    "ALTER TABLE records ADD COLUMN operator TEXT;"
    "ALTER TABLE records ADD COLUMN board_serial TEXT;"
    "ALTER TABLE records ADD COLUMN simulated INTEGER;"
    "UPDATE records SET seq = id;"
    "CREATE UNIQUE INDEX records_seq ON records(seq);"
    "CREATE INDEX records_running ON records(station) WHERE state = 'running';"
    "CREATE INDEX records_lot ON records(lot, time);"
    // A final row stored by any other writer (a script, sqlite3) still gets
    // its place in the order, or no upload would ever send it.
    "CREATE TRIGGER records_seq_insert AFTER INSERT ON records"
    " WHEN NEW.seq IS NULL AND NEW.state <> 'running' BEGIN"
    " UPDATE records SET seq = (SELECT coalesce(max(seq), 0) + 1 FROM records) WHERE id = NEW.id; END;"
    "CREATE TRIGGER records_seq_update AFTER UPDATE OF state ON records"
    " WHEN NEW.seq IS NULL AND NEW.state <> 'running' BEGIN"
    " UPDATE records SET seq = (SELECT coalesce(max(seq), 0) + 1 FROM records) WHERE id = NEW.id; END;",
    // 5: a Program's serial is given once: the next one of a product follows
    // the highest its Programs were given (records_serial finds it).
    "ALTER TABLE records ADD COLUMN serial INTEGER;"
    "CREATE INDEX records_serial ON records(product, serial) WHERE serial IS NOT NULL AND operation = 'Program';"
    "CREATE TABLE serial_blocks ("
    " id INTEGER PRIMARY KEY,"
    " product TEXT NOT NULL,"
    " first INTEGER NOT NULL,"
    " last INTEGER NOT NULL,"
    " step INTEGER NOT NULL,"
    " server TEXT NOT NULL,"
    " instance TEXT NOT NULL,"
    " server_id INTEGER NOT NULL,"
    " reserved TEXT NOT NULL,"
    " spent INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (instance, server_id));"
    "CREATE TABLE station (owner TEXT NOT NULL);"
    "INSERT INTO station (owner) VALUES (lower(hex(randomblob(16))));",
};

}  // namespace

bool KVUpgradeRecordsSchema(sqlite3* db, int from, std::string& error) {
    for (int version = from + 1; version <= KV_RECORDS_SCHEMA_VERSION; ++version) {
        char* message = nullptr;
        if (sqlite3_exec(db, kSteps[version - 1], nullptr, nullptr, &message) != SQLITE_OK) {
            error = "upgrade to schema version " + std::to_string(version) + " failed: " +
                    (message ? message : sqlite3_errmsg(db));
            sqlite3_free(message);
            return false;
        }
    }
    const std::string pragma = "PRAGMA user_version = " + std::to_string(KV_RECORDS_SCHEMA_VERSION);
    if (sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db);
        return false;
    }
    return true;
}
