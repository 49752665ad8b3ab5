#pragma once
// The production records of one workspace: an SQLite file in WAL mode that
// the window, several command-line tools and the members of a gang write at
// once, one transaction per record. Opening upgrades an older schema in
// place and refuses a newer one; a damaged file is reported, never repaired
// or replaced.

#include <cstdint>
#include <functional>
#include <string>

#include "omniburn/records/ProductionRecord.h"

struct sqlite3;
struct sqlite3_stmt;

// How far one records server has this file's records: every record up to
// lastId is there. `server` is the server setting with its password
// removed; `instance` the identity of the server's records, so that a
// server whose records were made anew is sent everything again.
struct UploadMark {
    std::string instance;
    int64_t lastId = 0;
    std::string tried;  // the last attempt, UTC
    std::string error;  // why it failed; empty when it succeeded
};

enum class RecordsFailure {
    None,
    Missing,      // no such file, and it was not to be created
    Unavailable,  // cannot be opened or written (permissions, disk full, busy)
    Damaged,      // not a database, or a malformed one
    Newer,        // written by a newer Omniburn
};

class RecordsStore {
public:
    RecordsStore() = default;
    ~RecordsStore() { Close(); }
    RecordsStore(const RecordsStore&) = delete;
    RecordsStore& operator=(const RecordsStore&) = delete;

    // Opens the file; a missing one is created when `create` is set. False
    // with Failure() and Error() set.
    bool Open(const std::string& path, bool create = true);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Stores the record in a transaction of its own and sets its id, and its
    // uid when that is empty. False with Failure() and Error() set.
    bool Insert(ProductionRecord& record);
    // Hands every record the filter passes to `row`, oldest first.
    bool Query(const RecordFilter& filter, const std::function<void(const ProductionRecord&)>& row);
    // Up to `limit` records with an id above `afterId`, in id order, which
    // is the order they were stored in.
    bool QueryAfter(int64_t afterId, size_t limit, const std::function<void(const ProductionRecord&)>& row);
    // How many records have an id above `afterId`.
    bool CountAfter(int64_t afterId, int64_t& count);

    // The upload mark of `server`; an empty one when nothing was sent there.
    bool ReadUploadMark(const std::string& server, UploadMark& mark);
    // Everything up to `lastId` is on the server `instance`. The mark never
    // goes back for the same instance (two senders may race); a new instance
    // takes `lastId` as it is. Clears the error.
    bool MarkUploaded(const std::string& server, const std::string& instance, int64_t lastId, const std::string& tried);
    // An attempt that failed; the mark stays.
    bool NoteUploadFailure(const std::string& server, const std::string& tried, const std::string& error);

    const std::string& Path() const { return m_path; }
    RecordsFailure Failure() const { return m_failure; }
    // "records file PATH: REASON".
    const std::string& Error() const { return m_error; }

private:
    bool Fail(RecordsFailure failure, const std::string& reason);
    bool FailWithDatabase(int code);
    bool ReadVersion(int& version);
    bool UseWal();
    bool Upgrade();
    bool Exec(const char* sql);
    // Runs a SELECT of the id and every column, bound by `bind`, row by row.
    bool Rows(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
              const std::function<void(const ProductionRecord&)>& row);
    bool UpsertMark(const char* sql, const std::function<void(sqlite3_stmt*)>& bind);

    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    RecordsFailure m_failure = RecordsFailure::None;
    std::string m_error;
};
