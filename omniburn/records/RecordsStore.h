#pragma once
// The production records of one workspace: an SQLite file in WAL mode that
// the window, several command-line tools and the members of a gang write at
// once, one transaction per record. Opening upgrades an older schema in
// place and refuses a newer one; a damaged file is reported, never repaired
// or replaced.
//
// Opening also tidies what others left: the records waiting in the spool
// beside the file (RecordsSpool.h) move into it, and the running rows of
// this station whose process is gone become "interrupted". Neither waits
// for a busy file: the next opener does it then.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "omniburn/records/ProductionRecord.h"
#include "omniburn/records/RecordRow.h"
#include "omniburn/records/SerialLedger.h"

struct sqlite3;
struct sqlite3_stmt;

// How far one records server has this file's records: every final record up
// to `lastId` (its order of becoming final, ProductionRecord::seq) is there.
// `server` is the server setting with its password removed; `instance` the
// identity of the server's records, so that a server whose records were made
// anew is sent everything again.
struct UploadMark {
    std::string instance;
    int64_t lastId = 0;
    std::string tried;  // the last attempt, UTC
    std::string error;  // why it failed; empty when it succeeded
};

// How a set of records ended: final ones passed (result 0) or failed,
// interrupted ones (counted as failed in the yield), and those still running.
struct RecordCounts {
    int64_t passed = 0;
    int64_t failed = 0;
    int64_t interrupted = 0;
    int64_t running = 0;
    int64_t Ended() const { return passed + failed + interrupted; }
    // Passed of the ended ones, in percent; 0 when none ended.
    double YieldPercent() const { return Ended() ? 100.0 * static_cast<double>(passed) / static_cast<double>(Ended()) : 0; }
};

// The counts of one product, lot and operation (`records --summary`).
struct RecordSummary {
    std::string product;
    std::string lot;
    std::string operation;
    RecordCounts counts;
};

enum class RecordsFailure {
    None,
    Missing,      // no such file, and it was not to be created
    Unavailable,  // cannot be opened or written (permissions, disk full, busy)
    Damaged,      // not a database, or a malformed one
    Newer,        // written by a newer Omniburn
    NoSerial,     // a numbered Program's pool has no serial left
};

class RecordsStore {
public:
    RecordsStore();
    ~RecordsStore() { Close(); }
    RecordsStore(const RecordsStore&) = delete;
    RecordsStore& operator=(const RecordsStore&) = delete;

    // Opens the file; a missing one is created when `create` is set. False
    // with Failure() and Error() set.
    bool Open(const std::string& path, bool create = true);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    // How long a write waits for other writers before it fails: 15 s, or
    // the milliseconds of OMNIBURN_RECORDS_WAIT_MS.
    std::chrono::milliseconds Wait() const { return m_wait; }
    void SetWait(std::chrono::milliseconds wait);

    // Stores a new row (running or final) in a transaction of its own and
    // sets its id, its uid when that is empty, and its seq when it is final.
    // False with Failure() and Error() set.
    bool Insert(ProductionRecord& record);
    // The row of `record.uid` takes the record's fields and becomes final
    // (a row the file never got is stored anew); a row that is done already
    // stays as it is. Sets id and seq.
    bool Complete(ProductionRecord& record);
    // Records from the spool, in one transaction: a running one where its
    // uid is new, a final one as Complete does.
    bool Merge(const std::vector<ProductionRecord>& records);
    // The running rows of this station whose process is gone become
    // "interrupted"; `marked` says how many.
    bool MarkInterrupted(int& marked);
    // The row `uid`, while it runs (or once it was found interrupted),
    // becomes "interrupted" with this status and the message added: a gang's
    // member it had to stop, or that a signal ended. A row that is done stays.
    bool Interrupt(const std::string& uid, const std::string& status, const std::string& message);
    // The running row `uid` goes: its operation never started. Rows that
    // ended are never removed.
    bool Forget(const std::string& uid);
    // The record of `uid`; `found` false when the file has none.
    bool Find(const std::string& uid, ProductionRecord& record, bool& found);

    // Hands every record the filter passes to `row`, oldest first.
    bool Query(const RecordFilter& filter, const std::function<void(const ProductionRecord&)>& row);
    // The same as rows of texts, only `columns` filled (the others NULL),
    // without a copy: what a listing of any length is written from. The
    // first row is read before `begin` is called, so that a query that
    // fails at once has written nothing; `begin` is called for an empty
    // result too.
    bool Scan(const RecordFilter& filter, const std::vector<RecordColumn>& columns,
              const std::function<void()>& begin, const std::function<void(const RecordRow&)>& row);
    // Every column.
    static const std::vector<RecordColumn>& AllColumns();
    // Counts per product, lot and operation, in that order; and of all.
    bool Summary(const RecordFilter& filter, std::vector<RecordSummary>& rows);
    bool Counts(const RecordFilter& filter, RecordCounts& counts);

    // Up to `limit` final records that became final after `afterSeq`, in
    // that order: what an upload sends.
    bool QueryAfter(int64_t afterSeq, size_t limit, const std::function<void(const ProductionRecord&)>& row);
    // How many final records became final after `afterSeq`.
    bool CountAfter(int64_t afterSeq, int64_t& count);

    // The upload mark of `server`; an empty one when nothing was sent there.
    bool ReadUploadMark(const std::string& server, UploadMark& mark);
    // Everything up to `lastId` is on the server `instance`. The mark never
    // goes back for the same instance (two senders may race); a new instance
    // takes `lastId` as it is. Clears the error.
    bool MarkUploaded(const std::string& server, const std::string& instance, int64_t lastId, const std::string& tried);
    // A server is known by its records' instance, not by how the setting
    // names it: when `server` has no mark of `instance` yet but another
    // setting has, `server` takes that mark over. `adopted` says whether it did.
    bool AdoptUploadMark(const std::string& server, const std::string& instance, bool& adopted);
    // An attempt that failed; the mark stays.
    bool NoteUploadFailure(const std::string& server, const std::string& tried, const std::string& error);

    // Serial numbers (SerialLedger.h; RecordsStoreSerials.cpp).
    // The running row of a numbered Program, with the next serial of `draw`
    // taken in the same transaction (record.serial). False with Failure()
    // NoSerial when the pool has none left: nothing is stored then.
    bool InsertNumbered(ProductionRecord& record, const SerialDraw& draw);
    // What the next InsertNumbered would take, and how many are left; takes nothing.
    bool PeekSerials(const SerialDraw& draw, SerialsLeft& left);
    // The Programs of `product` that took a serial, in serial order.
    bool SerialUses(const std::string& product, const std::function<void(const SerialUse&)>& use);
    // Whether a Program of `product` took `serial`.
    bool SerialGiven(const std::string& product, int64_t serial, bool& given);
    // The blocks this station holds of `product` (of every product when it is empty), oldest first.
    bool SerialBlocks(const std::string& product, std::vector<SerialBlock>& blocks);
    // Keeps a block the server gave; one kept before (the same server's
    // records and block id) is kept once. Sets its id.
    bool AddSerialBlock(SerialBlock& block);
    // This records file's identity among the stations of a line.
    bool StationOwner(std::string& owner);
    // The products that have a serial in a record or a block here.
    bool NumberedProducts(std::vector<std::string>& products);

    const std::string& Path() const { return m_path; }
    RecordsFailure Failure() const { return m_failure; }
    // "records file PATH: REASON".
    const std::string& Error() const { return m_error; }

private:
    bool Fail(RecordsFailure failure, const std::string& reason);
    bool FailWithDatabase(int code);
    bool Succeeded();
    bool ReadVersion(int& version);
    bool UseWal();
    bool Upgrade();
    bool Exec(const char* sql);
    bool Begin();
    bool Commit();
    void Rollback();
    // Open's housekeeping: the spool, then the interrupted rows, neither waiting for the file.
    void Tidy();
    bool StepInsert(ProductionRecord& record, bool keepExisting);
    bool StepComplete(ProductionRecord& record);
    bool IdOf(const std::string& uid, int64_t& id, int64_t& seq, bool& found);
    // Runs a SELECT of every field, bound by `bind`, row by row.
    bool Rows(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
              const std::function<void(const ProductionRecord&)>& row);
    // One statement, bound by `bind`, run to its end.
    bool ExecBound(const char* sql, const std::function<void(sqlite3_stmt*)>& bind);
    bool CountRows(const RecordFilter& filter, bool grouped, const std::function<void(sqlite3_stmt*)>& row);
    // The next serial of `draw` and how many are left; with `spent`, the
    // blocks found used up are marked so (inside the caller's transaction).
    bool NextSerial(const SerialDraw& draw, SerialsLeft& left, bool markSpent);

    std::string m_path;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_complete = nullptr;
    std::chrono::milliseconds m_wait;
    RecordsFailure m_failure = RecordsFailure::None;
    std::string m_error;
};
