// The records file's serial numbers (SerialLedger.h).
#include <sqlite3.h>

#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsSpool.h"
#include "omniburn/records/RecordsStore.h"
#include "omniburn/records/SqliteStatement.h"
#include "omniburn/records/StationIdentity.h"

using namespace records_sql;

namespace {

// The highest serial of [first, last] a Program of the product took; the
// condition repeats the index's, so that SQLite uses it.
const char* const kGivenIn =
    "SELECT max(serial) FROM records WHERE product = ?1 AND serial IS NOT NULL AND operation = 'Program'"
    " AND serial BETWEEN ?2 AND ?3";

// The serial after `given` (none given: `first`) within [first, last] by
// `step`; -1 when there is none. Counted without overflow.
int64_t After(bool any, int64_t given, int64_t first, int64_t last, int64_t step) {
    // The test subtracts `step` from `last` instead of adding it to `given`, because the sum could
    // pass the int64 limit when `last` lies near it. In 100 to 109 by 5, a highest of 100 gives
    // 105; after 105 the answer is -1, since 105 > 104.
    if (!any) return first <= last ? first : -1;
    if (given > last - step) return -1;
    return given + step;
}

// Counts `next` itself as still free: with next 105, last 112 and step 5 it is 7 / 5 + 1 = 2, the
// serials 105 and 110. A negative `next` means none and must be caught before the division.
int64_t Left(int64_t next, int64_t last, int64_t step) { return next < 0 ? 0 : (last - next) / step + 1; }

}  // namespace

// No counter is stored: the position follows from the highest serial the Program rows hold, so
// gaps below it are not filled. An exhausted pool is no failure here; the result is then true with
// `left.next` negative, and the caller has to check it.
bool RecordsStore::NextSerial(const SerialDraw& draw, SerialsLeft& left, bool markSpent) {
    left = SerialsLeft{};
    auto given = [&](int64_t first, int64_t last, bool& any, int64_t& highest) {
        Statement statement;
        int code = sqlite3_prepare_v2(m_db, kGivenIn, -1, &statement.handle, nullptr);
        if (code != SQLITE_OK) return FailWithDatabase(code);
        BindAlways(statement.handle, 1, draw.product);
        sqlite3_bind_int64(statement.handle, 2, first);
        sqlite3_bind_int64(statement.handle, 3, last);
        code = sqlite3_step(statement.handle);
        // An aggregate without GROUP BY yields one row even when nothing matches, so any other
        // code is an error. "No serial taken yet" shows as a NULL in that row, which `any` keeps
        // apart from a real 0.
        if (code != SQLITE_ROW) return FailWithDatabase(code);
        any = sqlite3_column_type(statement.handle, 0) != SQLITE_NULL;
        highest = sqlite3_column_int64(statement.handle, 0);
        return true;
    };
    // Without a line the draw carries its own range and the blocks are not consulted. For 1 to 10
    // by 1 with 4 as the highest taken, next is 5 and 6 are left.
    if (!draw.line) {
        bool any = false;
        int64_t highest = 0;
        if (!given(draw.first, draw.last, any, highest)) return false;
        left.next = After(any, highest, draw.first, draw.last, draw.step);
        left.left = Left(left.next, draw.last, draw.step);
        return true;
    }
    std::vector<SerialBlock> blocks;
    // The blocks are read into memory first, so the SELECT over serial_blocks is finished before
    // the loop updates that table.
    if (!SerialBlocks(draw.product, blocks)) return false;
    for (const SerialBlock& block : blocks) {
        if (block.spent) continue;
        bool any = false;
        int64_t highest = 0;
        // The highest serial is looked up within this block's bounds only, so serials taken from
        // other ranges of the product do not move its position.
        if (!given(block.first, block.last, any, highest)) return false;
        const int64_t next = After(any, highest, block.first, block.last, block.step);
        if (next < 0) {
            // Used up: the next draws need not look at it again.
            if (markSpent) {
                Statement spent;
                int code = sqlite3_prepare_v2(m_db, "UPDATE serial_blocks SET spent = 1 WHERE id = ?", -1,
                                              &spent.handle, nullptr);
                if (code == SQLITE_OK) {
                    sqlite3_bind_int64(spent.handle, 1, block.id);
                    code = sqlite3_step(spent.handle);
                }
                // Covers a failed prepare as well as a failed step, since `code` holds whichever
                // came last.
                if (code != SQLITE_DONE) return FailWithDatabase(code);
            }
            continue;
        }
        // Blocks come in id order, so the oldest one with a serial left supplies the next, while
        // the later ones only add to the count. With 100 to 104 used up to 103 and 200 to 209
        // untouched, both by 1, next is 104 and 1 + 10 = 11 are left.
        if (left.next < 0) left.next = next;
        left.left += Left(next, block.last, block.step);
    }
    return true;
}

bool RecordsStore::InsertNumbered(ProductionRecord& record, const SerialDraw& draw) {
    if (!m_db) {
        // A failure noted earlier, such as the reason the file did not open, is kept rather than
        // replaced by "not open".
        if (m_failure == RecordsFailure::None) Fail(RecordsFailure::Unavailable, "not open");
        return false;
    }
    // Set before the transaction and not taken back on failure, so a retry with the same record
    // keeps its uid.
    if (record.uid.empty()) record.uid = KVNewRecordUid();
    // The write lock from the first statement on: two stations' processes
    // (a gang) never read the same highest serial.
    if (!Begin()) return false;
    SerialsLeft left;
    if (!NextSerial(draw, left, true)) {
        // Also undoes the spent marks made for earlier blocks in this pass.
        Rollback();
        return false;
    }
    if (left.next < 0) {
        // The blocks found used up stay marked so.
        Commit();
        // The outcome of the commit does not matter here: a mark only saves a lookup, and a later
        // draw finds a used-up block again from its records.
        return Fail(RecordsFailure::NoSerial, "no serial of product " + draw.product + " is left");
    }
    // The stored row is itself what takes the serial, so the number must be in the record before
    // the insert and both must share one transaction.
    record.serial = left.next;
    if (!StepInsert(record, false)) {
        Rollback();
        // The caller must not be left with a serial that no row in the file holds.
        record.serial = -1;
        return false;
    }
    if (!Commit()) {
        record.serial = -1;
        return false;
    }
    Succeeded();
    // Runs after the commit, so the numbered row is already stored and whatever happens to the
    // spool cannot change the result.
    if (RecordsSpool(m_path).Waiting()) Tidy();
    return true;
}

// No write lock is held, so this is only a preview: another process may take the serial before
// InsertNumbered runs.
bool RecordsStore::PeekSerials(const SerialDraw& draw, SerialsLeft& left) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    return NextSerial(draw, left, false) && Succeeded();
}

// Running, failed and interrupted Programs are listed too, as the query filters by neither state
// nor result. `use` is called while the SELECT is still open, and its argument lives only for that
// call.
bool RecordsStore::SerialUses(const std::string& product, const std::function<void(const SerialUse&)>& use) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db,
                                  "SELECT serial, state, result, uid FROM records WHERE product = ?1 AND serial IS NOT NULL"
                                  " AND operation = 'Program' ORDER BY serial",
                                  -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    BindAlways(statement.handle, 1, product);
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) {
        SerialUse u;
        u.serial = sqlite3_column_int64(statement.handle, 0);
        KVRecordStateOf(ColumnText(statement.handle, 1), u.state);
        u.result = sqlite3_column_int(statement.handle, 2);
        u.uid = ColumnText(statement.handle, 3);
        use(u);
    }
    // On an error partway, the uses read so far have already been handed out.
    return code == SQLITE_DONE || FailWithDatabase(code);
}

bool RecordsStore::SerialGiven(const std::string& product, int64_t serial, bool& given) {
    given = false;
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db,
                                  "SELECT 1 FROM records WHERE product = ?1 AND serial IS NOT NULL AND operation = 'Program'"
                                  " AND serial = ?2 LIMIT 1",
                                  -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    BindAlways(statement.handle, 1, product);
    sqlite3_bind_int64(statement.handle, 2, serial);
    code = sqlite3_step(statement.handle);
    // A false `given` means "not taken" only when the method returns true; it is false after an
    // error as well.
    given = code == SQLITE_ROW;
    return given || code == SQLITE_DONE || FailWithDatabase(code);
}

bool RecordsStore::SerialBlocks(const std::string& product, std::vector<SerialBlock>& blocks) {
    blocks.clear();
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db,
                                  "SELECT id, product, first, last, step, server, instance, server_id, reserved, spent"
                                  " FROM serial_blocks WHERE ?1 IS NULL OR product = ?1 ORDER BY id",
                                  -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    // The query returns every product only when ?1 is NULL, so an empty product has to be bound as
    // NULL here, not as an empty text.
    BindText(statement.handle, 1, product);
    sqlite3_stmt* s = statement.handle;
    while ((code = sqlite3_step(s)) == SQLITE_ROW) {
        SerialBlock b;
        b.id = sqlite3_column_int64(s, 0);
        b.product = ColumnText(s, 1);
        b.first = sqlite3_column_int64(s, 2);
        b.last = sqlite3_column_int64(s, 3);
        b.step = sqlite3_column_int64(s, 4);
        b.server = ColumnText(s, 5);
        b.instance = ColumnText(s, 6);
        b.serverId = sqlite3_column_int64(s, 7);
        b.reserved = ColumnText(s, 8);
        b.spent = sqlite3_column_int(s, 9) != 0;
        blocks.push_back(std::move(b));
    }
    return code == SQLITE_DONE || FailWithDatabase(code);
}

bool RecordsStore::AddSerialBlock(SerialBlock& block) {
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    if (block.reserved.empty()) block.reserved = KVUtcTimeText(KVUtcNowMs());
    Statement statement;
    // On a conflict the update changes nothing; it is there because DO NOTHING would return no
    // row, and so no id. The row kept before retains its range and time, even if `block` brings
    // others.
    int code = sqlite3_prepare_v2(
        m_db,
        "INSERT INTO serial_blocks (product, first, last, step, server, instance, server_id, reserved)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (instance, server_id) DO UPDATE SET product = product"
        " RETURNING id",
        -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    sqlite3_stmt* s = statement.handle;
    BindAlways(s, 1, block.product);
    sqlite3_bind_int64(s, 2, block.first);
    sqlite3_bind_int64(s, 3, block.last);
    sqlite3_bind_int64(s, 4, block.step);
    BindAlways(s, 5, block.server);
    BindAlways(s, 6, block.instance);
    sqlite3_bind_int64(s, 7, block.serverId);
    BindAlways(s, 8, block.reserved);
    code = sqlite3_step(s);
    if (code == SQLITE_ROW) {
        block.id = sqlite3_column_int64(s, 0);
        // Steps on past the returned row to SQLITE_DONE, the only code taken as success, so an
        // error while the statement finishes is still noticed.
        code = sqlite3_step(s);
    }
    return code == SQLITE_DONE ? Succeeded() : FailWithDatabase(code);
}

bool RecordsStore::StationOwner(std::string& owner) {
    owner.clear();
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    int code = sqlite3_prepare_v2(m_db, "SELECT owner FROM station LIMIT 1", -1, &statement.handle, nullptr);
    if (code == SQLITE_OK) code = sqlite3_step(statement.handle);
    // SQLITE_DONE means the station table is empty. That is not an error code in itself, so it is
    // reported as corruption: the file must hold an owner.
    if (code != SQLITE_ROW) return FailWithDatabase(code == SQLITE_DONE ? SQLITE_CORRUPT : code);
    owner = ColumnText(statement.handle, 0);
    return true;
}

bool RecordsStore::NumberedProducts(std::vector<std::string>& products) {
    products.clear();
    if (!m_db) return Fail(RecordsFailure::Unavailable, "not open");
    Statement statement;
    // UNION drops duplicates, so a product with both records and blocks appears once, and one
    // whose blocks are still untouched appears too.
    int code = sqlite3_prepare_v2(m_db,
                                  "SELECT DISTINCT product FROM records WHERE serial IS NOT NULL AND operation = 'Program'"
                                  " AND product IS NOT NULL UNION SELECT product FROM serial_blocks ORDER BY 1",
                                  -1, &statement.handle, nullptr);
    if (code != SQLITE_OK) return FailWithDatabase(code);
    while ((code = sqlite3_step(statement.handle)) == SQLITE_ROW) products.push_back(ColumnText(statement.handle, 0));
    return code == SQLITE_DONE || FailWithDatabase(code);
}
