// Serial numbers in a station's records file: each taken once, with its
// Program's running row, from the product's range or the blocks the
// station holds of its line's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "omniburn/records/RecordKeeper.h"
#include "omniburn/records/RecordsStore.h"
#include "omniburn/records/StationIdentity.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

namespace {

// A record as it looks when a Program begins. The result and status say "not finished yet", so a
// row that is never finished does not read as a pass. The state is not set here: the keeper stores
// the row as running.
ProductionRecord Program(const std::string& product = "AC912x OTP") {
    ProductionRecord r;
    r.time = "2025-03-04T12:00:00.000Z";
    r.station = KVStationName();
    r.osUser = "op";
    r.frontEnd = "cli";
    r.product = product;
    r.operation = "Program";
    r.result = -78;
    r.resultName = "KV_MP_UNKNOWN_ERROR";
    r.status = "Program running";
    return r;
}

// A draw from the product's own range, both ends included. The line flag is left alone, and the
// pool test sets it to draw from blocks instead.
SerialDraw Range(int64_t first, int64_t last, int64_t step = 1) {
    SerialDraw draw;
    draw.product = "AC912x OTP";
    draw.first = first;
    draw.last = last;
    draw.step = step;
    return draw;
}

TEST(SerialLedger, EachProgramTakesTheNextSerialWithItsRunningRow) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    // The keeper gets only the path. Nothing opens the file here, so the first BeginNumbered has
    // to do it.
    RecordKeeper keeper(path);
    std::vector<int64_t> taken;
    for (int i = 0; i < 3; ++i) {
        ProductionRecord record = Program();
        ASSERT_EQ(keeper.BeginNumbered(record, Range(100, 200, 10)).fate, RecordFate::Written) << keeper.Store().Error();
        taken.push_back(record.serial);
        // However it ends, the serial stays given: a failure, a pass, a row left running.
        record.result = i == 0 ? -74 : 0;
        // The third record is left unfinished on purpose, like a Program whose process died. Its
        // serial 120 must still count as given.
        if (i < 2) keeper.Finish(record);
    }
    EXPECT_EQ(taken, (std::vector<int64_t>{100, 110, 120}));
    RecordsDatabase db(path);
    EXPECT_EQ(db.Value("SELECT group_concat(state || ':' || serial, ' ') FROM records ORDER BY id"),
              "done:100 done:110 running:120");

    SerialsLeft left;
    ASSERT_TRUE(keeper.Store().PeekSerials(Range(100, 200, 10), left));
    EXPECT_EQ(left.next, 130);
    // 130 to 200 in steps of 10 are 8 serials.
    EXPECT_EQ(left.left, 8);
    ASSERT_TRUE(keeper.Store().PeekSerials(Range(100, 200, 10), left));
    EXPECT_EQ(left.next, 130) << "a look takes nothing";

    ProductionRecord verify = Program();
    verify.operation = "Verify";
    // Far above the serials given so far. If a Verify counted, the next serial would be beyond 500
    // and not 130.
    verify.serial = 500;
    ASSERT_EQ(keeper.Write(verify).fate, RecordFate::Written);
    ASSERT_TRUE(keeper.Store().PeekSerials(Range(100, 1000, 10), left));
    EXPECT_EQ(left.next, 130) << "only a Program gives a serial";
    ASSERT_TRUE(keeper.Store().PeekSerials(Range(10, 1000, 10), left));
    EXPECT_EQ(left.next, 130) << "a lower First never gives a serial again";
    ASSERT_TRUE(keeper.Store().PeekSerials(Range(1000, 2000), left));
    EXPECT_EQ(left.next, 1000) << "a raised First starts there";
}

TEST(SerialLedger, AUsedUpRangeStoresNothingAndSaysSo) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    RecordKeeper keeper(path);
    ProductionRecord first = Program();
    // From 7 to 8 in steps of 2 there is just one serial: the next would be 9, beyond the last.
    ASSERT_EQ(keeper.BeginNumbered(first, Range(7, 8, 2)).fate, RecordFate::Written);
    EXPECT_EQ(first.serial, 7);
    ProductionRecord second = Program();
    const RecordWrite write = keeper.BeginNumbered(second, Range(7, 8, 2));
    EXPECT_EQ(write.fate, RecordFate::Lost) << "never to the spool: the chip must not be touched";
    // The flag tells "no serial left" apart from other reasons for a lost record.
    EXPECT_TRUE(write.noSerial);
    EXPECT_NE(write.reason.find("no serial of product AC912x OTP is left"), std::string::npos) << write.reason;
    // A record that got no serial holds -1, so it cannot be mistaken for a numbered one.
    EXPECT_EQ(second.serial, -1);
    RecordsDatabase db(path);
    EXPECT_EQ(db.Value("SELECT count(*) FROM records"), "1");
    EXPECT_FALSE(std::filesystem::exists(path + ".spool"));
}

TEST(SerialLedger, ProcessesTakingSerialsAtOnceNeverTakeTheSameOne) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    { RecordsStore store; ASSERT_TRUE(store.Open(path)); }
    constexpr int kProcesses = 8, kEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The store above was closed before this point, because an SQLite connection must not be
        // carried across a fork. Each child opens its own through its own keeper.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordKeeper keeper(path);
            for (int i = 0; i < kEach; ++i) {
                ProductionRecord record = Program();
                // The exit code tells which call failed: 1 for taking the serial, 2 for finishing
                // the record. _exit skips the destructors and exit handlers copied from the
                // parent, which must run only once, in the parent.
                if (keeper.BeginNumbered(record, Range(1, 1000)).fate != RecordFate::Written) _exit(1);
                record.result = 0;
                if (keeper.Finish(record).fate != RecordFate::Written) _exit(2);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // WIFEXITED comes first, since a child killed by a signal has no exit code to look at.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RecordsDatabase db(path);
    // 8 processes with 25 Programs each make 200. With 200 different serials between 1 and 200,
    // there can be neither a duplicate nor a gap.
    EXPECT_EQ(db.Value("SELECT count(DISTINCT serial) || ' ' || min(serial) || ' ' || max(serial) FROM records"),
              "200 1 200") << "every serial once, none skipped";
}

TEST(SerialLedger, ALinesPoolGivesFromTheBlocksTheStationHolds) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    RecordKeeper keeper(path);
    RecordsStore& store = keeper.Store();
    // PeekSerials below goes straight to the store before the keeper has written anything, so the
    // file has to be opened here.
    ASSERT_TRUE(store.Open(path));
    SerialDraw draw = Range(1, 1000000);
    // With this set, the range 1 to 1000000 alone gives nothing. Serials come only from blocks
    // that the station holds.
    draw.line = true;
    SerialsLeft left;
    ASSERT_TRUE(store.PeekSerials(draw, left));
    EXPECT_EQ(left.next, -1) << "no block, no serial";
    ProductionRecord none = Program();
    EXPECT_TRUE(keeper.BeginNumbered(none, draw).noSerial);

    // 201 to 203 and 501 to 510 hold 3 and 10 serials, hence the 13 left below. The gap between
    // them shows that a draw jumps to the next block and does not count on past 203.
    for (auto [first, last, id] : {std::tuple{201, 203, 7}, std::tuple{501, 510, 9}}) {
        SerialBlock block;
        block.product = "AC912x OTP";
        block.first = first;
        block.last = last;
        block.server = "postgresql://db/line";
        block.instance = "abc";
        block.serverId = id;
        ASSERT_TRUE(store.AddSerialBlock(block)) << store.Error();
    }
    SerialBlock again;
    again.product = "AC912x OTP";
    again.first = 201;
    again.last = 203;
    again.server = "postgresql://db/line";
    again.instance = "abc";
    again.serverId = 7;
    // The same server, instance and server id as the first block, as when an answer is handled
    // twice. It succeeds but adds nothing. A second copy would give 201 to 203 out again.
    ASSERT_TRUE(store.AddSerialBlock(again));
    std::vector<SerialBlock> blocks;
    ASSERT_TRUE(store.SerialBlocks("", blocks));
    EXPECT_EQ(blocks.size(), 2u) << "a block the server gave is kept once";

    ASSERT_TRUE(store.PeekSerials(draw, left));
    EXPECT_EQ(left.next, 201);
    EXPECT_EQ(left.left, 13);
    std::vector<int64_t> taken;
    for (int i = 0; i < 5; ++i) {
        ProductionRecord record = Program();
        ASSERT_EQ(keeper.BeginNumbered(record, draw).fate, RecordFate::Written);
        taken.push_back(record.serial);
    }
    EXPECT_EQ(taken, (std::vector<int64_t>{201, 202, 203, 501, 502})) << "the older block first, then the next";
    // The list is filled anew: it held two blocks before the call and holds two after it.
    ASSERT_TRUE(store.SerialBlocks("AC912x OTP", blocks));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[0].spent);
    EXPECT_FALSE(blocks[1].spent);
    ASSERT_TRUE(store.PeekSerials(draw, left));
    // Five of 13 are taken. The first block is spent, and 503 to 510 remain.
    EXPECT_EQ(left.left, 8);

    std::vector<std::string> products;
    ASSERT_TRUE(store.NumberedProducts(products));
    EXPECT_EQ(products, (std::vector<std::string>{"AC912x OTP"}));
    std::string owner;
    ASSERT_TRUE(store.StationOwner(owner));
    EXPECT_EQ(owner.size(), 32u);
}

}  // namespace
