/*
 * Hands out ranges of serial numbers from a table on the records server, and answers which ranges
 * and serials were given. A reservation is one transaction: take the product's lock, read the
 * highest serial given, work out the next range, insert it, commit. The lock lasts until the
 * transaction ends, so the order of these steps is what keeps ranges apart. The two lookups are
 * single statements outside that transaction.
 */
#include "omniburn/recordserver/SerialBlocks.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr auto kTimeout = std::chrono::seconds(30);
// The first key of every product's reservation lock; the second is the product's hash.
constexpr const char* kLockClass = "1869769573";

int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// BlockOf reads these columns by position, so the two change together.
const char* const kSelect =
    "SELECT id, product, first, last, step, station, owner,"
    " to_char(reserved AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') FROM omniburn.serial_blocks";

ServerSerialBlock BlockOf(const PgRow& row) {
    ServerSerialBlock b;
    b.id = Number(row.Text(0));
    b.product = row.Text(1);
    b.first = Number(row.Text(2));
    b.last = Number(row.Text(3));
    b.step = Number(row.Text(4));
    b.station = row.Text(5);
    b.owner = row.Text(6);
    b.reserved = row.Text(7);
    return b;
}

}  // namespace

bool KVReserveSerialBlock(PgSession& session, const SerialBlockRequest& r, ServerSerialBlock& block,
                          std::string& error) {
    // Copies the reason before the ROLLBACK runs on the same session, then ends the transaction,
    // which also releases the product's lock.
    auto fail = [&](const std::string& why) {
        error = why;
        if (session.IsOpen()) session.ExecScript("ROLLBACK", kTimeout);
        return false;
    };
    if (!session.ExecScript("BEGIN", kTimeout)) return fail(session.Error());
    // Every station reserving for the product waits here for the one before:
    // the highest serial given is then read with nothing on its way in.
    if (!session.Exec(std::string("SELECT pg_advisory_xact_lock(") + kLockClass + ", hashtext($1))",
                      {{0, r.product}}, kTimeout))
        return fail(session.Error());
    bool any = false;
    int64_t highest = 0;
    if (!session.Exec("SELECT max(last) FROM omniburn.serial_blocks WHERE product = $1", {{0, r.product}}, kTimeout,
                      [&](const PgRow& row) {
                          // max() over no rows still returns one row, holding NULL; that is how a
                          // product without blocks is recognised.
                          any = !row.Null(0);
                          if (any) highest = Number(row.Text(0));
                      }))
        return fail(session.Error());
    // Never below a serial some block holds, whatever the settings say now.
    int64_t first = r.first;
    // The range's own start stands when no block exists or the range now begins higher, as with
    // first 5000 after a highest of 100.
    if (any && highest >= first) {
        // Asks whether highest + step would pass the end. For 1-1000 with step 1 and highest 1000,
        // 1000 > 999 sets first to 1001, which the next check refuses.
        if (highest > r.last - r.step) first = r.last + 1;
        else first = highest + r.step;
    }
    if (first > r.last)
        return fail("every serial of " + std::to_string(r.first) + "-" + std::to_string(r.last) + " of product " +
                    r.product + " is in a station's block");
    // Needs a step and a size of at least 1. For 1-1000, step 1 and size 100, the first block has
    // room 999 and ends at 1 + 99 = 100. Starting at 951, room is 49, so the block is shorter and
    // ends at 1000.
    const int64_t room = (r.last - first) / r.step;  // serials after the first
    const int64_t last = first + std::min(room, r.size - 1) * r.step;
    bool inserted = false;
    if (!session.Exec("INSERT INTO omniburn.serial_blocks (product, first, last, step, station, owner)"
                      " VALUES ($1, $2::bigint, $3::bigint, $4::bigint, $5, $6) RETURNING id,"
                      " to_char(reserved AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')",
                      {{0, r.product},
                       {0, std::to_string(first)},
                       {0, std::to_string(last)},
                       {0, std::to_string(r.step)},
                       {0, r.station},
                       {0, r.owner}},
                      kTimeout,
                      [&](const PgRow& row) {
                          block.id = Number(row.Text(0));
                          block.reserved = row.Text(1);
                          inserted = true;
                      }))
        return fail(session.Error());
    if (!inserted) return fail("the server stored no block");
    // The id and time are already in the block here, so its contents count only when the function
    // returns true. Should the connection break during COMMIT, the server may have kept the row;
    // the next reservation then starts after it.
    if (!session.ExecScript("COMMIT", kTimeout)) return fail(session.Error());
    block.product = r.product;
    block.first = first;
    block.last = last;
    block.step = r.step;
    block.station = r.station;
    block.owner = r.owner;
    return true;
}

bool KVServerSerialBlocks(PgSession& session, const std::string& product, const std::string& owner,
                          std::vector<ServerSerialBlock>& blocks) {
    blocks.clear();
    std::vector<PgParam> params;
    std::string where;
    if (!product.empty()) {
        params.push_back({0, product});
        where += " WHERE product = $1";
    }
    if (!owner.empty()) {
        // The placeholder number follows the list's size: the owner is $1 alone and $2 after a
        // product.
        params.push_back({0, owner});
        where += (where.empty() ? " WHERE owner = $" : " AND owner = $") + std::to_string(params.size());
    }
    return session.Exec(std::string(kSelect) + where + " ORDER BY product, first", params, kTimeout,
                        [&](const PgRow& row) { blocks.push_back(BlockOf(row)); });
}

bool KVServerSerialGiven(PgSession& session, const std::string& product, int64_t serial, bool& given) {
    given = false;
    // The return value tells whether the query ran; the answer is in `given`, which turns true
    // when a row arrives.
    return session.Exec(
        "SELECT 1 FROM omniburn.records WHERE product = $1 AND serial = $2::bigint AND operation = 'Program' LIMIT 1",
        {{0, product}, {0, std::to_string(serial)}}, kTimeout, [&](const PgRow&) { given = true; });
}
