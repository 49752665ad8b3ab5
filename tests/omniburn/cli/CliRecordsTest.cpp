// The records omniburn-cli leaves, checked against the file and the board,
// and the records command with its filters and formats.
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// Runs real operations on simulated boards and checks the rows they leave, first by reading the
// SQLite file directly and then through the records command. Sha256Of gives a file hash worked out
// apart from the CLI, and Rows reads the table without the command under test. Further tests
// damage or lock the file to see that the operation still finishes and what becomes of its record.
// The query fixture builds four known records, on whose ids 1 to 4 the filter and format tests
// rely.
std::string Sha256Of(const std::string& bytes) {
    std::string digest;
    CryptoPP::SHA256 sha;
    // The source pumps all bytes through the chain in its constructor, so digest is complete on
    // the next line. Each filter owns and deletes the one attached to it, while sha and digest are
    // only referenced. The false asks for lowercase hex, as the record has it.
    CryptoPP::StringSource source(bytes, true,
                                  new CryptoPP::HashFilter(sha, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
    return digest;
}

class CliRecords : public CliBench {
protected:
    std::string RecordsFile() const { return workspace + "/records.sqlite"; }
    // Reads every column as text in the order of insertion; a NULL comes back as "<null>". The
    // connection lasts only for the call, so it holds no lock during the next CLI run.
    std::vector<RecordsDatabase::Row> Rows() {
        RecordsDatabase db(RecordsFile());
        return db.Rows("SELECT * FROM records ORDER BY id");
    }
};

TEST_F(CliRecords, EachOperationIsRecordedWithItsBoardChipAndFile) {
    const std::string image = Image("image.qmf", "00000000");
    ASSERT_EQ(Cli({"program", "-p", "Bench", "-f", image}).status, 0);
    ASSERT_EQ(Cli({"--board", "1", "read-id", "-p", "Bench"}).status, 5);
    // No board 7 connects, so this one ends before any chip is reached, with status 4 rather than
    // the 5 of a chip that does not answer.
    ASSERT_EQ(Cli({"--board", "7", "erase", "-p", "Bench"}).status, 4);
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);

    const auto& program = rows[0];
    EXPECT_EQ(program.at("operation"), "Program");
    EXPECT_EQ(program.at("result"), "0");
    EXPECT_EQ(program.at("status"), "Program successfully");
    EXPECT_EQ(program.at("front_end"), "cli");
    EXPECT_EQ(program.at("product"), "Bench");
    EXPECT_EQ(program.at("board_index"), "0");
    EXPECT_EQ(program.at("board"), "Simulated Bench | " + dir.File("Board0.device") +
                                       " | Benchsim | Korvane Simulated Bench, chip regmap256 (256-byte register map) | "
                                       "SIMULATED")
        << "the line 'boards' shows";
    EXPECT_EQ(program.at("board_serial"), dir.File("Board0.device")) << "the board's device path";
    EXPECT_EQ(program.at("simulated"), "1");
    // The boards command prints index, tab, board text; the record must hold that same text so
    // that the two can be matched.
    EXPECT_NE(Cli({"boards"}).out.find("0\t" + program.at("board") + "\n"), std::string::npos);
    EXPECT_EQ(program.at("chip_id"), "00000000") << "as the chip's ID register holds it";
    EXPECT_EQ(program.at("file_path"), image);
    EXPECT_EQ(program.at("file_sha256"), Sha256Of(TempDir::Read(image)));
    EXPECT_EQ(program.at("plugin_library"), workspace + "/libTestPlugin.so");
    EXPECT_NE(Trace().find("I2CW bus=0 slave=0x50 alen=1 reg=0x0 len=16"), std::string::npos)
        << "what the record says happened on the board";

    EXPECT_EQ(rows[1].at("operation"), "Read ID");
    EXPECT_EQ(rows[1].at("board_index"), "1");
    EXPECT_EQ(rows[1].at("result_name"), "KV_BB_ADDRESS_NACK");
    // The chip did not answer, so no ID is known and the column stays NULL instead of holding
    // zeros, which are a real ID in the first record.
    EXPECT_EQ(rows[1].at("chip_id"), "<null>");

    EXPECT_EQ(rows[2].at("operation"), "Erase");
    EXPECT_EQ(rows[2].at("status"), "Erase failed (KV_BB_DEVICE_OPEN_FAILED)") << "a board that did not connect";
    // The index asked for was 7, but it is not recorded, since no board was connected.
    EXPECT_EQ(rows[2].at("board_index"), "<null>");
}

TEST_F(CliRecords, ADamagedRecordsFileNeverStopsProgramming) {
    // A page of '#' has no SQLite header, so the file cannot be opened as a database at all.
    dir.Write("workspace/records.sqlite", std::string(4096, '#'));
    const CliResult r = Cli({"program", "-p", "Bench", "-f", Image("image.qmf", "00000000")});
    // Status 6 reports the record, not the chip: standard output still tells of success.
    EXPECT_EQ(r.status, 6) << "programmed, but not recorded in the file";
    EXPECT_EQ(r.out, "Program successfully\n");
    EXPECT_NE(r.err.find("omniburn-cli: Program RECORD DEFERRED: records file " + RecordsFile() +
                         ": file is not a database"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(TraceCount("I2CW"), 2) << "the chip was written";
    EXPECT_EQ(TempDir::Read(RecordsFile()), std::string(4096, '#')) << "the damaged file is left as it is";
    const CliResult list = Cli({"records"});
    EXPECT_EQ(list.status, 6);
    EXPECT_EQ(list.out, "");
}

TEST_F(CliRecords, ARecordTheBusyFileCannotTakeWaitsBesideItAndMovesInWithTheNext) {
    // The first run creates the file, so that there is one to lock.
    ASSERT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0);
    // Shortens the wait for the lock; it must be set before the run that meets the lock.
    environment["OMNIBURN_RECORDS_WAIT_MS"] = "200";
    CliResult r;
    {
        // Another process holds the file's write lock for longer than the wait.
        RecordsDatabase db(RecordsFile());
        // The lock is held across the whole CLI run and released only by the COMMIT after it.
        db.Exec("BEGIN EXCLUSIVE");
        r = Cli({"--json", "read-id", "-p", "Bench"});
        db.Exec("COMMIT");
    }
    EXPECT_EQ(r.status, 6) << "scripts notice";
    const nlohmann::json object = nlohmann::json::parse(r.out);
    EXPECT_EQ(object["status"], "Read ID successfully");
    EXPECT_TRUE(object["record_deferred"].get<bool>());
    // The row id is given by the database when it takes the row, so it is null here; the uid is
    // made beforehand and finds the record later.
    EXPECT_TRUE(object["record_id"].is_null());
    EXPECT_EQ(object["record_uid"].get<std::string>().size(), 32u) << "the record's uid, as it will be in the file";
    EXPECT_NE(r.err.find("omniburn-cli: Read ID RECORD DEFERRED: records file " + RecordsFile() +
                         ": database is locked (kept in " + RecordsFile() + ".spool until the file takes it)"),
              std::string::npos)
        << r.err;
    ASSERT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0) << "the next record is written, and the deferred one with it";
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    // Three rows are the first, the deferred and the latest record. The uid must occur exactly
    // once: zero would mean a lost record, two a record moved in twice.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row.at("uid") == object["record_uid"]; }), 1);
    // The spool file is emptied, not removed; file_size would throw if it were missing.
    EXPECT_EQ(std::filesystem::file_size(RecordsFile() + ".spool"), 0u);
}

class CliRecordsQuery : public CliRecords {
protected:
    // The order of the runs fixes the ids: 1 and 2 are Bench, 3 and 4 are Other, and the even ones
    // failed. A run added in between would shift what the tests expect.
    void SetUp() override {
        CliRecords::SetUp();
        Product("Other", kBenchProduct);
        // Four records: two of Bench (one failed), two of Other (one failed), and one old record.
        EXPECT_EQ(Cli({"read-id", "-p", "Bench"}).status, 0);
        EXPECT_EQ(Cli({"--board", "1", "read-id", "-p", "Bench"}).status, 5);
        EXPECT_EQ(Cli({"blank-check", "-p", "Other"}).status, 0);
        EXPECT_EQ(Cli({"--board", "7", "blank-check", "-p", "Other"}).status, 4);
        RecordsDatabase db(RecordsFile());
        // Record 1 of these four becomes the old one, which gives the time filters something to
        // tell apart.
        db.Exec("UPDATE records SET time = '2020-01-01T00:00:00.000Z' WHERE id = 1");
    }
    // Returns the ids in the order the command lists them, so a comparison checks the sorting as
    // well as the selection.
    std::vector<int> Ids(const std::vector<std::string>& filters) {
        std::vector<std::string> args = {"--json", "records"};
        args.insert(args.end(), filters.begin(), filters.end());
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const nlohmann::json object = nlohmann::json::parse(r.out);
        std::vector<int> ids;
        for (const auto& record : object["records"]) ids.push_back(record["id"]);
        return ids;
    }
};

TEST_F(CliRecordsQuery, FiltersSelectTheRecords) {
    EXPECT_EQ(Ids({}), (std::vector<int>{1, 2, 3, 4})) << "oldest first";
    EXPECT_EQ(Ids({"--product", "Other"}), (std::vector<int>{3, 4}));
    EXPECT_EQ(Ids({"--failed"}), (std::vector<int>{2, 4}));
    // Filters narrow each other: --failed alone gives 2 and 4, and the product leaves 2.
    EXPECT_EQ(Ids({"--failed", "--product", "Bench"}), (std::vector<int>{2}));
    EXPECT_EQ(Ids({"--since", "2021-01-01"}), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Ids({"--until", "2021-01-01"}), (std::vector<int>{1}));
    // 23:00 at -02:00 is 01:00 UTC on January 1, after record 1 at 00:00, while the upper bound
    // shuts out the others. With the offset ignored, record 1 would be listed.
    EXPECT_EQ(Ids({"--since", "2019-12-31T23:00-02:00", "--until", "2020-01-01T00:00:00.001Z"}),
              (std::vector<int>{})) << "an offset moves the bound: 01:00 UTC";
    EXPECT_EQ(Ids({"--since", "1h"}), (std::vector<int>{2, 3, 4}));
}

TEST_F(CliRecordsQuery, TheFormatsCarryTheSameRecords) {
    CliResult r = Cli({"records", "--product", "Bench"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream table(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(table, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].rfind("ID  TIME (UTC)", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("2020-01-01T00:00:00.000Z"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Read ID successfully"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Read ID failed (KV_BB_ADDRESS_NACK)"), std::string::npos) << lines[2];

    r = Cli({"records", "--format", "csv", "--failed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("id,uid,time,station,os_user,front_end,product,", 0), 0u) << r.out;
    size_t count = 0;
    // Counts line ends, stepping over both characters of each one found.
    for (size_t at = 0; (at = r.out.find("\r\n", at)) != std::string::npos; at += 2) ++count;
    EXPECT_EQ(count, 3u) << "the header and two records: " << r.out;
    // A line end followed by the id and a comma matches only at the start of a row, not a 2 inside
    // some column.
    EXPECT_NE(r.out.find("\r\n2,"), std::string::npos);
    EXPECT_NE(r.out.find("\r\n4,"), std::string::npos);

    r = Cli({"records", "--format", "json", "--product", "Other"});
    EXPECT_EQ(r.status, 0) << r.err;
    // --format json gives a bare array, unlike the object that --json prints around the records.
    const nlohmann::json list = nlohmann::json::parse(r.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["operation"], "Blank Check");
    EXPECT_EQ(list[1]["status"], "Blank check failed (KV_BB_DEVICE_OPEN_FAILED)");
    EXPECT_TRUE(list[1]["chip_id"].is_null());

    r = Cli({"records", "--format", "json", "--product", "Nothing"});
    EXPECT_EQ(r.out, "[]\n");
}

struct QueryUsageCase {
    // Label of the case, shown by PrintTo when it fails.
    const char* what;
    std::vector<std::string> args;
};

void PrintTo(const QueryUsageCase& c, std::ostream* out) { *out << c.what; }

class CliRecordsUsage : public CliRecords, public ::testing::WithParamInterface<QueryUsageCase> {};

// No operation has run before, so the arguments are refused with status 2 even where no records
// file exists.
TEST_P(CliRecordsUsage, ExitsWithTwo) {
    const CliResult r = Cli(GetParam().args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_FALSE(r.err.empty());
}

// The second case is well formed, but February has no 30th day, so the date must be checked
// against the calendar and not just its pattern.
INSTANTIATE_TEST_SUITE_P(Cases, CliRecordsUsage, ::testing::Values(
    QueryUsageCase{"a time that is none", {"records", "--since", "last week"}},
    QueryUsageCase{"a date that is none", {"records", "--until", "2025-02-30"}},
    QueryUsageCase{"an unknown format", {"records", "--format", "xml"}}), CaseName());

TEST_F(CliRecords, NoRecordsYetListsNothing) {
    const CliResult r = Cli({"records", "--format", "csv"});
    EXPECT_EQ(r.status, 0);
    // The first line end is also the last two characters, so there is just one line: "id,uid\r\n"
    // has size 8 and its line end at 6. Empty output fails too, since npos differs from 0 - 2.
    EXPECT_EQ(r.out.find("\r\n"), r.out.size() - 2) << "the header alone";
    EXPECT_NE(r.err.find("no records yet"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(RecordsFile())) << "reading creates nothing";
}

}  // namespace
