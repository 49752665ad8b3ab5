// `records` lists as it reads: every format and --json of any length, a
// query that fails writes nothing on standard output (a report redirected
// into a file is taken back even part way), and --summary gives the yield.
#include <nlohmann/json.hpp>

#include "omniburn/records/RecordsStore.h"
#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/RecordsDatabase.h"

namespace {

using json = nlohmann::json;

// Checks what the records command prints when its database is filled directly instead of by real
// operations. Fill lets RecordsStore create the file, then inserts rows whose lot, result and time
// follow from the loop index, so each expected id and count can be worked out by hand. Every test
// fills first, may then alter or damage the file, and only then runs the CLI and compares its exit
// status and output.
class CliRecordsListing : public CliBench {
protected:
    std::string RecordsFile() const { return workspace + "/records.sqlite"; }
    // `count` records of product P in lot L<i % lots>, passed unless i % 4 == 3.
    void Fill(int count, int lots, size_t statusLength = 20) {
        // Opening the store once creates the table; it is closed before the plain connection
        // writes to the same file.
        RecordsStore store;
        ASSERT_TRUE(store.Open(RecordsFile()));
        store.Close();
        RecordsDatabase db(RecordsFile());
        db.Exec("BEGIN");
        for (int i = 0; i < count; ++i) {
            const bool failed = i % 4 == 3;
            db.Exec("INSERT INTO records (uid, time, station, os_user, front_end, product, lot, operation, result, "
                    "result_name, status, messages, duration_ms) VALUES (lower(hex(randomblob(16))), "
                    "strftime('%Y-%m-%dT%H:%M:%fZ', '2025-03-04', '+" + std::to_string(i) + " seconds'), 'st', 'op', "
                    "'cli', 'P', 'L" + std::to_string(i % lots) + "', 'Program', " + (failed ? "-74" : "0") + ", '" +
                    (failed ? "KV_MP_VERIFY_FAILED" : "KV_MP_SUCCESS") + "', '" + std::string(statusLength, 's') +
                    "', '[\"m\"]', 7)");
        }
        // The checkpoint must follow COMMIT. It moves all rows from the write-ahead log into the
        // main file, which the damage test reads and rewrites as plain bytes.
        db.Exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
    }
};

TEST_F(CliRecordsListing, JsonOfTheCommandStreamsEveryRecordIntoOneObject) {
    Fill(3000, 3);
    const CliResult r = Cli({"--json", "records", "--lot", "L1"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.back(), '\n');
    const json object = json::parse(r.out);
    EXPECT_EQ(object["command"], "records");
    EXPECT_EQ(object["exit_class"], 0);
    EXPECT_EQ(object["records_file"], RecordsFile());
    // Lot L1 holds i = 1, 4, ... 2998, which is 1000 of the 3000 rows. Ids start at 1, so the last
    // is 2999.
    ASSERT_EQ(object["records"].size(), 1000u);
    EXPECT_EQ(object["records"][0]["lot"], "L1");
    EXPECT_EQ(object["records"][0]["messages"], json::array({"m"}));
    EXPECT_EQ(object["records"][999]["id"], 2999);
    // The plain json type sorts its keys; only ordered_json shows the order in which they were
    // written.
    const auto ordered = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(ordered.begin().key(), "command") << "the object's keys as ever";
    EXPECT_EQ((--ordered.end()).key(), "records") << "records last, as they came";

    const CliResult list = Cli({"records", "--format", "json", "--lot", "L2"});
    EXPECT_EQ(json::parse(list.out).size(), 1000u);
    const CliResult none = Cli({"--json", "records", "--lot", "nothing"});
    EXPECT_EQ(json::parse(none.out)["records"], json::array());
}

TEST_F(CliRecordsListing, AQueryThatFailsPartWayTakesBackWhatItWroteIntoAFile) {
    // Several megabytes of listing, so that some of it is written before the damage is read.
    Fill(6000, 1, 600);
    {
        std::string bytes = TempDir::Read(RecordsFile());
        const size_t page = 4096, pages = bytes.size() / page;
        // Damages four whole pages about 80% into the file, so the header and the early rows still
        // read well: of 1000 pages, 800 to 803 are overwritten.
        for (size_t p = pages * 8 / 10; p < pages * 8 / 10 + 4; ++p)
            for (size_t i = 0; i < page; ++i) bytes[p * page + i] = static_cast<char>(0xA5);
        std::ofstream(RecordsFile(), std::ios::binary | std::ios::trunc) << bytes;
    }
    for (const char* format : {"csv", "json", "table"}) {
        const CliResult r = Cli({"records", "--format", format});
        EXPECT_EQ(r.status, 6) << format;
        EXPECT_EQ(r.out, "") << format << ": a failed report is no report";
        EXPECT_NE(r.err.find("records file " + RecordsFile() + ": "), std::string::npos) << r.err;
    }
    // With --json a failure still prints one parseable object, so a script finds exit_class there
    // instead of a cut-off list.
    const CliResult r = Cli({"--json", "records"});
    EXPECT_EQ(r.status, 6);
    const json object = json::parse(r.out);
    EXPECT_EQ(object["exit_class"], 6) << "the failure's own object instead";
    EXPECT_FALSE(object.contains("records"));
}

TEST_F(CliRecordsListing, TheSummaryGivesEachLotsYield) {
    Fill(8, 2);
    {
        RecordsDatabase db(RecordsFile());
        // Id 1 is i = 0, a passed record of L0. L0 (i = 0, 2, 4, 6) then has 3 passed of 4, or
        // 75%; L1 (1, 3, 5, 7) loses 3 and 7, or 50%. An interrupted run lowers the yield without
        // counting as FAILED.
        db.Exec("UPDATE records SET state = 'interrupted', result = -78 WHERE id = 1");
    }
    CliResult r = Cli({"records", "--summary"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "PRODUCT  LOT  OPERATION  PASSED  FAILED  INTERRUPTED  RUNNING  YIELD\n"
              "P        L0   Program         3       0            1        0  75.0%\n"
              "P        L1   Program         2       2            0        0  50.0%\n");
    r = Cli({"records", "--summary", "--lot", "L1", "--format", "csv"});
    EXPECT_EQ(r.out,
              "product,lot,operation,passed,failed,interrupted,running,yield_percent\r\n"
              "P,L1,Program,2,2,0,0,50.0\r\n");
    const json object = json::parse(Cli({"--json", "records", "--summary"}).out);
    ASSERT_EQ(object["summary"].size(), 2u);
    EXPECT_EQ(object["summary"][0]["interrupted"], 1);
    EXPECT_EQ(object["summary"][0]["yield_percent"], 75.0);
    const json failed = json::parse(Cli({"--json", "records", "--failed", "--lot", "L0"}).out);
    ASSERT_EQ(failed["records"].size(), 1u) << "the interrupted is a failure";
    EXPECT_EQ(failed["records"][0]["state"], "interrupted");
}

}  // namespace
