// omniburn-cli for scripts and logs: the records' tags (lot, work order,
// operator), progress as lines with the time so far, a log file of every
// line, quiet and verbose.
#include <gmock/gmock.h>

#include <regex>
#include <sstream>

#include "omniburn/records/StationIdentity.h"
#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/RecordsDatabase.h"

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
    // A newline at the very end adds no empty line, while blank lines in between are kept:
    // "a\nb\n" gives two lines. The counts in the tests rely on this.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class CliScripting : public CliBench {
protected:
    // The database is opened anew on each call and the rows come in id order, so rows[0] belongs
    // to the first command of the test. `columns` goes into the SQL as it stands. A NULL comes
    // back as the text "<null>".
    std::vector<RecordsDatabase::Row> Rows(const std::string& columns) {
        RecordsDatabase db(workspace + "/records.sqlite");
        return db.Rows("SELECT " + columns + " FROM records ORDER BY id");
    }
};

TEST_F(CliScripting, EveryChipCommandTagsItsRecordWithLotWorkOrderAndOperator) {
    const std::string image = Image("image.qmf", "00000000");
    ASSERT_EQ(Cli({"program", "-p", "Bench", "-f", image, "--lot", "L-0412", "--work-order", "WO-9", "--operator", "ana"})
                  .status,
              0);
    // Set after the first run, which named its operator, so it bears on the second run alone,
    // where --operator is missing.
    environment["LOGNAME"] = "line-7-operator";
    ASSERT_EQ(Cli({"--lot", "L-0412", "read-id", "-p", "Bench"}).status, 0) << "before the command too";
    const auto rows = Rows("lot, work_order, operator");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (RecordsDatabase::Row{{"lot", "L-0412"}, {"work_order", "WO-9"}, {"operator", "ana"}}));
    EXPECT_EQ(rows[1].at("lot"), "L-0412");
    EXPECT_EQ(rows[1].at("work_order"), "<null>");
    // The login name: the session's, else LOGNAME.
    EXPECT_THAT(rows[1].at("operator"), ::testing::AnyOf(KVLoginName(), "line-7-operator"));
    // Both records carry the lot L-0412; it is the operator that narrows the list to the Program.
    const CliResult listed = Cli({"records", "--lot", "L-0412", "--operator", "ana", "--format", "csv"});
    EXPECT_EQ(LinesOf(listed.out).size(), 2u) << "a header and the Program: " << listed.out;
}

TEST_F(CliScripting, ProgressAsLinesSaysEachTenthWithTheTimeSoFar) {
    // The product reports 25, 50 and 100 percent, which gives the tool tenths to print.
    Product("Bench", std::string(kBenchProduct) + "Progress=0.25,0.5,1\n");
    const CliResult r = Cli({"--progress=lines", "program", "-p", "Bench", "-f", Image("image.qmf", "00000000")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> progress;
    // The closing "PASS  Program" line begins with another word and so stays out of the list.
    for (const std::string& line : LinesOf(r.err))
        if (line.rfind("Program", 0) == 0) progress.push_back(line);
    ASSERT_GE(progress.size(), 3u) << r.err;
    EXPECT_TRUE(std::regex_match(progress.front(), std::regex("Program\u2026 0:\\d\\d"))) << progress.front();
    bool tenths = false;
    // The pattern wants at least one digit before the final 0: "50%" and "100%" match, "25%" and
    // "0%" do not. One matching line is enough.
    for (const std::string& line : progress) tenths |= std::regex_match(line, std::regex("Program\u2026 \\d+:\\d\\d  +\\d+0%"));
    EXPECT_TRUE(tenths) << r.err;
    EXPECT_THAT(LinesOf(r.err), ::testing::Contains(::testing::StartsWith("PASS  Program  0:")));
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "nothing redrawn: lines for a log";
    const CliResult none = Cli({"--progress=none", "program", "-p", "Bench", "-f", Image("image.qmf", "00000000")});
    EXPECT_EQ(none.err.find("Program\u2026"), std::string::npos) << none.err;
}

TEST_F(CliScripting, TheLogGetsEveryLineWithItsTimeAndQuietKeepsTheTerminalToNotes) {
    // The doubled backslash puts a literal \n into the ini, which the tool turns into two message
    // lines. The result line quotes the first of them; the log must hold both.
    Product("Talks", std::string(kBenchProduct) + "Erase=-76\nErrorMessage=cells stuck\\nat row 3\n");
    const std::string log = dir.File("station.log");
    CliResult r = Cli({"--log", log, "-q", "erase", "-p", "Talks"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Erase failed (KV_MP_ERASE_FAILED): cells stuck\n");
    EXPECT_EQ(r.err, "") << "no message lines, no progress";
    // The same log file, now without -q: the checks below look for lines of both runs, so a log
    // that started afresh would lose the first run's.
    r = Cli({"--log", log, "read-id", "-p", "Bench"});
    ASSERT_EQ(r.status, 0);
    const std::vector<std::string> lines = LinesOf(TempDir::Read(log));
    const std::regex stamped("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z .+");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    auto has = [&](const std::string& text) {
        // The stamp, such as 2000-01-01T00:00:00.000Z, has 24 characters and a blank follows, so
        // the text starts at 25. The size is tested first because substr throws when the position
        // lies past the end.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.size() > 25 && line.substr(25) == text; });
    };
    EXPECT_TRUE(has("message: cells stuck")) << "the log keeps what -q keeps off the terminal";
    EXPECT_TRUE(has("message: at row 3"));
    EXPECT_TRUE(has("Erase failed (KV_MP_ERASE_FAILED): cells stuck"));
    EXPECT_TRUE(has("Read ID successfully")) << "appended: the second command after the first";
    EXPECT_TRUE(has("00000000"));
}

TEST_F(CliScripting, VerboseNamesTheBoardThePlugInAndTheRecord) {
    const CliResult r = Cli({"-v", "read-id", "-p", "Bench"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(LinesOf(r.err), ::testing::Contains(::testing::StartsWith("omniburn-cli: board 0: Simulated Bench | ")));
    EXPECT_THAT(LinesOf(r.err), ::testing::Contains(::testing::StartsWith("omniburn-cli: product Bench: plug-in ")));
    // MatchesRegex compares the whole line, so nothing may follow the 32 hex digits. The number is
    // 1 because this is the workspace's first record.
    EXPECT_THAT(LinesOf(r.err), ::testing::Contains(::testing::MatchesRegex("omniburn-cli: Read ID recorded: record 1, uid [0-9a-f]{32}")));
    EXPECT_EQ(Cli({"read-id", "-p", "Bench"}).err, "") << "without -v, nothing of it";
}

}  // namespace
