// Several processes writing one records file at once, as the window, some
// command-line tools and a gang do: no record lost, none stored twice.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "omniburn/records/RecordsSchema.h"
#include "omniburn/records/RecordsStore.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordsDatabase.h"
#include "tests/support/TempDir.h"

namespace {

// Together the writers store 4 x 150 = 600 records, which the counts at the end are built from.
constexpr int kWriters = 4;
constexpr int kRecordsEach = 150;

// In a child process: its records, each in its own transaction; the exit
// status says how many failed.
[[noreturn]] void Write(const std::string& path, int writer) {
    // Opened after the fork, because an SQLite connection must not be carried into a child
    // process.
    RecordsStore store;
    // A file that cannot be opened counts as all 150 records failed, and the loop is then skipped.
    int failures = store.Open(path) ? 0 : kRecordsEach;
    if (failures) std::fprintf(stderr, "%s\n", store.Error().c_str());
    // The loop ends at the first failed insert, so a nonzero status tells the parent that records
    // are absent.
    for (int i = 0; failures == 0 && i < kRecordsEach; ++i) {
        ProductionRecord r;
        r.time = "2025-03-04T12:00:00.000Z";
        r.station = "station";
        r.osUser = "user";
        r.frontEnd = "cli";
        r.product = "writer-" + std::to_string(writer);
        r.operation = "Program";
        r.resultName = "KV_MP_SUCCESS";
        // Product and status together name one record, which lets the parent count distinct pairs.
        r.status = std::to_string(i);
        if (!store.Insert(r)) {
            std::fprintf(stderr, "%s\n", store.Error().c_str());
            ++failures;
        }
    }
    // _exit leaves out the exit handlers and buffered output copied from the parent. The cap keeps
    // the number well within the 8 bits of an exit status.
    _exit(failures > 100 ? 100 : failures);
}

struct StartCase {
    const char* what;
    // Zero would mean an old file without rows, which is why the test compares with >= 0 before
    // writing one.
    int oldRows;  // -1: no file yet
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.what; }

class RecordsConcurrency : public ::testing::TestWithParam<StartCase> {};

TEST_P(RecordsConcurrency, FourProcessesLoseAndDuplicateNothing) {
    TempDir dir;
    const std::string path = dir.File("records.sqlite");
    if (GetParam().oldRows >= 0) WriteVersionOneRecordsFile(path, GetParam().oldRows);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) Write(path, w);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit status to read, so this must hold first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "records that a writer could not store";
    }
    // Turns the -1 of the case without a file into 0 rows, giving totals of 600 and 610.
    const int oldRows = std::max(GetParam().oldRows, 0);
    RecordsDatabase db(path);
    EXPECT_EQ(db.Value("PRAGMA user_version"), std::to_string(KV_RECORDS_SCHEMA_VERSION));
    EXPECT_EQ(db.Value("SELECT count(*) FROM records"), std::to_string(oldRows + kWriters * kRecordsEach));
    // count(DISTINCT) skips nulls, so equality with the row count shows that each row, upgraded
    // ones included, has a uid of its own.
    EXPECT_EQ(db.Value("SELECT count(DISTINCT uid) FROM records"), std::to_string(oldRows + kWriters * kRecordsEach));
    EXPECT_EQ(db.Value("SELECT count(*) FROM (SELECT DISTINCT product, status FROM records WHERE product LIKE 'writer-%')"),
              std::to_string(kWriters * kRecordsEach))
        << "each writer's every record exactly once";
    EXPECT_EQ(db.Value("SELECT count(*) FROM records WHERE product = 'Old'"), std::to_string(oldRows));
    EXPECT_EQ(db.Value("PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordsConcurrency, ::testing::Values(
    StartCase{"all creating the file", -1},
    StartCase{"all upgrading an old file", 10}), CaseName());

}  // namespace
