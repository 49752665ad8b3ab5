/*
 * Gives tests plain SQL access to a SQLite file and can build one in an older table layout. One
 * connection lives as long as its object: Exec runs a batch of statements without results, Rows
 * turns a single query into text maps, and Value reduces that to one text. SQL that fails to
 * compile is thrown with SQLite's reason.
 */
#pragma once
// A records file as a test reads it: straight through SQLite, not through
// the code under test.

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class RecordsDatabase {
public:
    using Row = std::map<std::string, std::string>;  // column -> text; NULL is "<null>"

    explicit RecordsDatabase(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        // While another connection holds a lock, SQLite keeps retrying for up to 15 seconds before
        // the statement fails as busy.
        sqlite3_busy_timeout(m_db, 15000);
    }
    ~RecordsDatabase() { sqlite3_close_v2(m_db); }
    RecordsDatabase(const RecordsDatabase&) = delete;
    RecordsDatabase& operator=(const RecordsDatabase&) = delete;

    // Runs statements; throws with the database's reason.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string reason = error ? error : "?";
            // SQLite allocated this message, so it is copied into reason first and then released
            // with SQLite's own free.
            sqlite3_free(error);
            throw std::runtime_error(sql + ": " + reason);
        }
    }
    std::vector<Row> Rows(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
        std::vector<Row> rows;
        while (sqlite3_step(s) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                // Numbers are converted to text too, so an integer 5 reads as "5". The pointer
                // lasts only until the next step or finalize, hence the copy into row.
                const unsigned char* text = sqlite3_column_text(s, c);
                row[sqlite3_column_name(s, c)] = text ? reinterpret_cast<const char*>(text) : "<null>";
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return rows;
    }
    std::string Value(const std::string& sql) {
        const std::vector<Row> rows = Rows(sql);
        return rows.empty() || rows[0].empty() ? "<none>" : rows[0].begin()->second;
    }

private:
    sqlite3* m_db = nullptr;
};

// A file as the first version of the records schema wrote it, with `rows`
// records of product "Old".
inline void WriteVersionOneRecordsFile(const std::string& path, int rows) {
    RecordsDatabase db(path);
    db.Exec("PRAGMA journal_mode=WAL;"
            "CREATE TABLE records (id INTEGER PRIMARY KEY, time TEXT NOT NULL, station TEXT NOT NULL,"
            " os_user TEXT NOT NULL, front_end TEXT NOT NULL, product TEXT, plugin_library TEXT,"
            " plugin_version TEXT, board_index INTEGER, board TEXT, chip_id TEXT, file_path TEXT,"
            " file_sha256 TEXT, operation TEXT NOT NULL, result INTEGER NOT NULL, result_name TEXT NOT NULL,"
            " status TEXT NOT NULL, messages TEXT NOT NULL DEFAULT '[]', duration_ms INTEGER NOT NULL);"
            "CREATE INDEX records_time ON records(time);"
            "PRAGMA user_version = 1;");
    // The seconds digit repeats after ten rows: i = 12 gets 00:00:02 again, so times are not
    // unique, but the ids SQLite assigns are.
    for (int i = 0; i < rows; ++i)
        db.Exec("INSERT INTO records (time, station, os_user, front_end, product, operation, result, result_name,"
                " status, duration_ms) VALUES ('2024-01-01T00:00:0" + std::to_string(i % 10) +
                ".000Z', 'old-station', 'op', 'window', 'Old', 'Program', 0, 'KV_MP_SUCCESS',"
                " 'Program successfully', 5)");
}
