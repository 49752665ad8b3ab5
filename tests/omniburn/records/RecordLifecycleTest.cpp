// Record before burn: a row is "running" before the chip is touched and
// becomes final in place; a process that dies leaves it running until the
// next opener finds the process gone and marks it interrupted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "omniburn/records/ProcessIdentity.h"
#include "omniburn/records/RecordKeeper.h"
#include "omniburn/records/RecordsStore.h"
#include "omniburn/records/StationIdentity.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordFilterWith.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

namespace {

// A record as it stands before its outcome is known: the result, its name and the status are
// provisional until the caller overwrites them. The station is this station's own, because an
// opener leaves running rows of another station alone. State, pid and processStart are not set:
// Begin fills in the process, and tests that call Insert directly set all three.
ProductionRecord Running(const std::string& operation = "Program") {
    ProductionRecord r;
    r.time = "2025-03-04T12:00:00.000Z";
    r.station = KVStationName();
    r.osUser = "op";
    r.frontEnd = "cli";
    r.product = "AC912x OTP";
    r.operation = operation;
    r.result = -78;
    r.resultName = "KV_MP_UNKNOWN_ERROR";
    r.status = operation + " running";
    r.lot = "LOT-7";
    return r;
}

// The kernel's id for the current boot. A process start text is this id, a colon and a number,
// which OtherTicks and OtherBoot rely on to forge one half of it.
std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

TEST(RecordLifecycle, TheRunningRowBecomesFinalInPlaceAndOnlyThenWaitsForTheServer) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    RecordKeeper keeper(path);
    ProductionRecord record = Running();
    ASSERT_EQ(keeper.Begin(record).fate, RecordFate::Written) << keeper.Store().Error();
    EXPECT_EQ(record.pid, getpid());
    EXPECT_EQ(record.processStart, KVThisProcess().start);
    {
        // A second connection sees only what is committed, so this proves that Begin did not leave
        // its transaction open.
        RecordsDatabase db(path);
        EXPECT_EQ(db.Value("SELECT state FROM records"), "running") << "committed before the chip is touched";
        EXPECT_EQ(db.Value("SELECT seq FROM records"), "<null>");
    }
    // Starts at -1 so that a count which was never written cannot pass for the expected 0.
    int64_t waiting = -1;
    ASSERT_TRUE(keeper.Store().CountAfter(0, waiting));
    EXPECT_EQ(waiting, 0) << "a running row is not sent: it would reach the server unfinished";

    record.result = 0;
    record.resultName = "KV_MP_SUCCESS";
    record.status = "Program successfully";
    record.chipId = "AC9121";
    record.durationMs = 900;
    ASSERT_EQ(keeper.Finish(record).fate, RecordFate::Written) << keeper.Store().Error();
    const int64_t id = record.id;
    // The second Finish must neither add a row nor hand out a new seq: the query below still finds
    // one row, with seq 1.
    ASSERT_EQ(keeper.Finish(record).fate, RecordFate::Written) << "finishing twice";
    EXPECT_EQ(record.id, id);

    RecordsDatabase db(path);
    // The lot was set before Begin and the chip id only before Finish, so the row shows that
    // finishing keeps the early values and adds the late ones.
    const auto rows = db.Rows("SELECT id, state, status, chip_id, seq, lot FROM records");
    ASSERT_EQ(rows.size(), 1u) << "one row, first running, then final";
    EXPECT_EQ(rows[0], (RecordsDatabase::Row{{"id", std::to_string(id)}, {"state", "done"},
                                             {"status", "Program successfully"}, {"chip_id", "AC9121"},
                                             {"seq", "1"}, {"lot", "LOT-7"}}));
    ASSERT_TRUE(keeper.Store().CountAfter(0, waiting));
    EXPECT_EQ(waiting, 1);
}

TEST(RecordLifecycle, AProcessKilledMidOperationLeavesARowTheNextOpenerMarksInterrupted) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child must not return into the test runner, so every path ends here. SIGKILL cannot
        // be caught, so the keeper gets no chance to tidy up its row. Exit status 1 means that
        // Begin failed, 2 that the signal did not end the process.
        RecordKeeper keeper(path);
        ProductionRecord record = Running();
        if (keeper.Begin(record).fate != RecordFate::Written) _exit(1);
        raise(SIGKILL);
        _exit(2);
    }
    int status = 0;
    // Waiting also reaps the child. Until then the dead process still holds its pid and could look
    // alive to the opener below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child must die by the signal, not exit " << WEXITSTATUS(status);

    RecordsStore store;
    // Open itself marks the row; the query after it only reads the result.
    ASSERT_TRUE(store.Open(path, false)) << store.Error();
    std::vector<ProductionRecord> rows;
    ASSERT_TRUE(store.Query({}, [&](const ProductionRecord& r) { rows.push_back(r); }));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].state, RecordState::Interrupted);
    EXPECT_EQ(rows[0].pid, child);
    EXPECT_EQ(rows[0].status, "Program interrupted: process " + std::to_string(child) + " ended before the operation did");
    EXPECT_EQ(rows[0].seq, 1) << "an interrupted row is final: the line upload sends it";
    RecordCounts counts;
    ASSERT_TRUE(store.Counts({}, counts));
    EXPECT_EQ(counts.interrupted, 1);
    // The interrupted row is the only one that ended, so 0 passed of 1 gives 0.
    EXPECT_EQ(counts.YieldPercent(), 0.0) << "yields count it as failed";
}

struct ProcessCase {
    const char* what;
    // The writer of the running row, as the row names it.
    int64_t (*pid)();
    std::string (*start)();
    // Replaces the row's station by a name that is not this one's.
    bool otherStation;
    // Whether the next opening is expected to mark the row; otherwise it must stay running.
    bool interrupted;
};

// Lets GoogleTest print the case's description rather than its bytes. It is found through the
// argument's type, so it must stay in the same namespace as ProcessCase.
void PrintTo(const ProcessCase& c, std::ostream* out) { *out << c.what; }

class RecordWriterGone : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(RecordWriterGone, OnlyARowWhoseProcessIsKnownToBeOverIsInterrupted) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    {
        // The row is written through a store of its own, closed at the end of the block, so that
        // the opening below is the first to judge it.
        RecordsStore store;
        ASSERT_TRUE(store.Open(path));
        ProductionRecord record = Running();
        record.state = RecordState::Running;
        record.pid = GetParam().pid();
        record.processStart = GetParam().start();
        if (GetParam().otherStation) record.station = "another-station";
        ASSERT_TRUE(store.Insert(record));
    }
    RecordsStore store;
    ASSERT_TRUE(store.Open(path));
    RecordsDatabase db(path);
    EXPECT_EQ(db.Value("SELECT state FROM records"), GetParam().interrupted ? "interrupted" : "running");
}

int64_t Self() { return getpid(); }
int64_t NoSuchProcess() { return 4194304 + 17; }  // beyond the kernel's largest pid
std::string OwnStart() { return KVThisProcess().start; }
// The right boot and a live pid, but a start number that is not this process's, as a former holder
// of the pid would have left it.
std::string OtherTicks() { return BootId() + ":1"; }
// Keeps this process's own start number and changes only the boot. The substr skips the boot id
// and the colon after it: with an id of 36 characters the number begins at index 37.
std::string OtherBoot() { return "00000000-0000-0000-0000-000000000000:" + KVThisProcess().start.substr(BootId().size() + 1); }

// The last case is the second with only the station changed: the pid is just as absent here, yet
// the row must stay running, because a pid says nothing about another machine.
INSTANTIATE_TEST_SUITE_P(Cases, RecordWriterGone, ::testing::Values(
    ProcessCase{"a process still running", Self, OwnStart, false, false},
    ProcessCase{"no such process", NoSuchProcess, OwnStart, false, true},
    ProcessCase{"its id reused by another process", Self, OtherTicks, false, true},
    ProcessCase{"a process of an earlier boot", Self, OtherBoot, false, true},
    ProcessCase{"another station's process, which this one cannot see", NoSuchProcess, OwnStart, true, false}),
    CaseName());

TEST(RecordSummary, CountsPassedFailedAndInterruptedPerProductLotAndOperation) {
    TempDir dir;
    RecordsStore store;
    ASSERT_TRUE(store.Open(dir.File("records.sqlite")));
    // Nine rows in four groups of product, lot and operation. The interrupted and the running row
    // carry the same result, -78, so it is the state that must tell them apart.
    const struct {
        const char* product;
        const char* lot;
        const char* operation;
        int result;
        RecordState state;
    } rows[] = {
        {"A", "L1", "Program", 0, RecordState::Done},         {"A", "L1", "Program", 0, RecordState::Done},
        {"A", "L1", "Program", 0, RecordState::Done},         {"A", "L1", "Program", -74, RecordState::Done},
        {"A", "L1", "Program", -78, RecordState::Interrupted}, {"A", "L1", "Program", -78, RecordState::Running},
        {"A", "L1", "Verify", 0, RecordState::Done},          {"A", "", "Program", -4, RecordState::Done},
        {"B", "L1", "Program", 0, RecordState::Done},
    };
    for (const auto& row : rows) {
        ProductionRecord r = Running(row.operation);
        r.product = row.product;
        r.lot = row.lot;
        r.result = row.result;
        r.state = row.state;
        // The running row names this live process as its writer, as a real one would.
        r.pid = getpid();
        r.processStart = KVThisProcess().start;
        ASSERT_TRUE(store.Insert(r));
    }
    std::vector<RecordSummary> summary;
    ASSERT_TRUE(store.Summary({}, summary));
    ASSERT_EQ(summary.size(), 4u);
    // Groups are expected by product, then lot, then operation: the empty lot sorts before L1, and
    // Program before Verify.
    EXPECT_EQ(summary[0].product, "A");
    EXPECT_EQ(summary[0].lot, "") << "a product's untagged work comes first";
    EXPECT_EQ(summary[0].counts.failed, 1);
    EXPECT_EQ(summary[1].lot, "L1");
    EXPECT_EQ(summary[1].operation, "Program");
    EXPECT_EQ(summary[1].counts.passed, 3);
    EXPECT_EQ(summary[1].counts.failed, 1);
    EXPECT_EQ(summary[1].counts.interrupted, 1);
    EXPECT_EQ(summary[1].counts.running, 1);
    EXPECT_DOUBLE_EQ(summary[1].counts.YieldPercent(), 60.0) << "3 of 5 ended; the running one has not";
    EXPECT_EQ(summary[2].operation, "Verify");
    EXPECT_EQ(summary[3].product, "B");

    RecordCounts lot;
    ASSERT_TRUE(store.Counts(FilterWith([](RecordFilter& f) { f.lot = "L1"; f.operation = "Program"; }), lot));
    // The filter names no product, so A's 3 passes and B's 1 make 4. With A's one failed and one
    // interrupted row 6 have ended; the running row and the Verify row are left out.
    EXPECT_EQ(lot.passed, 4);
    EXPECT_EQ(lot.Ended(), 6);
    RecordCounts none;
    ASSERT_TRUE(store.Counts(FilterWith([](RecordFilter& f) { f.lot = "nothing"; }), none));
    EXPECT_EQ(none.Ended(), 0);
    // With nothing ended the yield is 0 rather than a division by zero.
    EXPECT_EQ(none.YieldPercent(), 0.0);
}

}  // namespace
