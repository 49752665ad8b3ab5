// The station's counts, read from its records file: Program operations
// since a time and of a lot, interrupted ones counted as failed.
#include <gtest/gtest.h>

#include "omniburn/core/recorder/StationCounts.h"
#include "omniburn/records/RecordTime.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int64_t kStart = 1741091696000;  // 2025-03-04 12:34:56 UTC

class StationCountsTest : public ::testing::Test {
protected:
    // Opens and closes a store of its own for each row, so none is left open when the counts are
    // read. It returns void because ASSERT_TRUE leaves the function with a plain return.
    void Store(int64_t atMs, const char* operation, int result, const char* lot,
               RecordState state = RecordState::Done) {
        RecordsStore store;
        ASSERT_TRUE(store.Open(file));
        ProductionRecord record;
        record.time = KVUtcTimeText(atMs);
        record.station = "bench";
        record.operation = operation;
        record.result = result;
        record.lot = lot;
        record.state = state;
        ASSERT_TRUE(store.Insert(record)) << store.Error();
    }

    TempDir dir;
    std::string file = dir.File("records.sqlite");
};

TEST_F(StationCountsTest, CountProgramsSinceTheResetAndOfTheLot) {
    Store(kStart - 60000, "Program", 0, "L1");   // before the reset: the lot's only
    Store(kStart, "Program", 0, "L1");
    Store(kStart + 1000, "Program", -74, "L1");
    Store(kStart + 2000, "Verify", 0, "L1");    // not a chip programmed
    Store(kStart + 3000, "Program", 0, "L2");
    Store(kStart + 4000, "Program", 0, "L1", RecordState::Interrupted);
    // Since kStart, that moment included, there are two passes (L1 and L2) and two failures (-74
    // and the interrupted one, although its result is 0). Lot L1 is counted without regard to the
    // time: the pass a minute earlier joins the one at kStart, against the same two failures.
    // Verify is in neither count.
    const StationCounts counts = KVReadStationCounts(file, kStart, "L1");
    EXPECT_EQ(counts.error, "");
    EXPECT_EQ(KVCountsText(counts.since), "2 passed, 2 failed, yield 50.0 %");
    EXPECT_EQ(KVCountsText(counts.lot), "2 passed, 2 failed, yield 50.0 %");
    EXPECT_EQ(counts.lot.passed, 2);
    EXPECT_EQ(KVCountsText(KVReadStationCounts(file, kStart, "L2").lot), "1 passed, 0 failed, yield 100.0 %");
    EXPECT_EQ(KVReadStationCounts(file, kStart, "").lot.Ended(), 0) << "no lot, no lot count";
}

TEST_F(StationCountsTest, AStationWithoutRecordsCountsNothingAndMakesNoFile) {
    const StationCounts counts = KVReadStationCounts(file, kStart, "L1");
    // A file that is not there is a station with no work yet, not an error; a file that is there
    // but is no database is one, as the end of this test shows.
    EXPECT_EQ(counts.error, "");
    EXPECT_EQ(KVCountsText(counts.since), "none yet");
    EXPECT_FALSE(std::filesystem::exists(file));
    dir.Write("records.sqlite", "not a database, not at all, and long enough to be read as one");
    EXPECT_NE(KVReadStationCounts(file, kStart, "").error, "") << "a damaged file says why";
}

}  // namespace
