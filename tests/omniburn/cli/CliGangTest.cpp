// Gang programming: the demo's 912x product on four simulated 912x boards
// at once, one of them unplugged in the middle; and a member whose plug-in
// dies.
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// Runs omniburn-cli on several simulated boards in one call and checks what the gang reports as a
// whole and for each board. The CliGang tests use the demo workspace with four 912x boards; the
// later CliBench tests use the test plug-in on two boards, where a member can be killed, stopped
// or made to report progress. Output lines, JSON objects and database records are compared with
// one another, so a board's failure must appear alike in all of them while the other boards
// finish.
const std::string kDemoWorkspace = OMNIBURN_BIN_DIR "/workspace";

// Built from kDemoWorkspace, so it has to stay below it: globals in one source file are
// initialised in the order in which they are defined.
const std::string kSample = kDemoWorkspace + "/samples/AC912x.qmf";

// Does not derive from CliTest, since it works in the demo workspace and not in a temporary one.
// Whatever a run writes that a test looks at is directed into dir, so the tests do not see each
// other's chips or records.
class CliGang : public ::testing::Test {
protected:
    void SetUp() override {
        environment["HUBLANE_CONFIG"] =
            dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n");
        Bench({});
        // The workspace is shared by these tests, so the records file is moved out of it;
        // otherwise the row counts below would include other runs.
        environment["OMNIBURN_RECORDS_FILE"] = dir.File("records.sqlite");
        // The placeholder file gives the cwd folder in which Cli starts the program.
        dir.Write("cwd/.keep", "");
    }
    // Four 912x boards; `extra` adds keys to some of them.
    void Bench(const std::map<int, std::string>& extra) {
        std::string ini = "[Main]\nBoardCount=4\nLog=bench.log\n";
        for (int b = 0; b < 4; ++b) {
            const std::string n = std::to_string(b);
            ini += "[Board" + n + "]\nChip=912x\nState=board" + n + ".state\nTrace=board" + n + ".trace\n";
            // The keys are added before the next [Board] header, so they belong to board b; each
            // text has to end in a newline or it would run into that header. For example, {{2,
            // "UnplugAfter=400\n"}} changes the third board only. The count check is needed
            // because at() throws for a board without an entry.
            if (extra.count(b)) ini += extra.at(b);
        }
        environment["BENCHSIM_CONFIG"] = dir.Write("Benchsim.ini", ini);
    }
    CliResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"-w", kDemoWorkspace});
        return RunCli(args, dir.File("cwd"), environment);
    }
    // Splits at newlines. A newline at the very end adds no empty entry, but a blank line in
    // between counts as one, so size() can be compared with an exact number of lines.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The raw contents of a simulated chip's state file, for comparing a chip before and after a
    // command.
    std::string State(int board) const { return TempDir::Read(dir.File("board" + std::to_string(board) + ".state")); }

    TempDir dir;
    std::map<std::string, std::string> environment;
};

TEST_F(CliGang, FourBoardsAtOnceEachWithItsLinesAndRecord) {
    const CliResult r = Cli({"--board", "0-3", "program", "-p", "AC912x OTP", "-f", kSample});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> out = Lines(r.out);
    // Four member lines and the summary. This is an ASSERT because back() and pop_back() below
    // need a line to work on.
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_EQ(out.back(), "4 passed, 0 failed") << "the summary closes the output";
    out.pop_back();
    // The boards run at the same time and may finish in any order, so the lines are sorted before
    // they are compared; only the summary has a fixed place.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, (std::vector<std::string>{"board 0: Program successfully", "board 1: Program successfully",
                                             "board 2: Program successfully", "board 3: Program successfully"}));
    for (const std::string& line : Lines(r.err))
        EXPECT_EQ(line.rfind("board ", 0), 0u) << "every member line is prefixed: " << line;
    EXPECT_NE(r.err.find("board 2: message: Write Block 0 successfully"), std::string::npos) << r.err;

    RecordsDatabase db(dir.File("records.sqlite"));
    // Ordered by board and not by id, so that rows[b] is the row of board b whichever member was
    // recorded first.
    const auto rows = db.Rows("SELECT board_index, operation, result, chip_id FROM records ORDER BY board_index");
    ASSERT_EQ(rows.size(), 4u) << "one record per board";
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(rows[b].at("board_index"), std::to_string(b));
        EXPECT_EQ(rows[b].at("result"), "0");
        EXPECT_EQ(rows[b].at("chip_id"), "AC9121");
        // Each chip is verified by a separate run on its board alone, so the result does not rest
        // on what the gang said of itself.
        EXPECT_EQ(Cli({"--board", std::to_string(b), "verify", "-p", "AC912x OTP", "-f", kSample}).status, 0)
            << "board " << b << " holds the image";
    }
}

TEST_F(CliGang, ABoardUnpluggedMidRunFailsAloneAndTheGangSaysSo) {
    Bench({{2, "UnplugAfter=400\n"}});
    const CliResult r = Cli({"--board", "0,1,2,3", "program", "-p", "AC912x OTP", "-f", kSample});
    // Three members end with 0 and one with 4; the gang exits with the highest of them.
    EXPECT_EQ(r.status, 4) << "the highest class: the board";
    const std::vector<std::string> out = Lines(r.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "3 passed, 1 failed") << r.out;
    EXPECT_NE(r.out.find("board 2: Program failed (KV_BB_DEVICE_NOT_RUNNING): "), std::string::npos) << r.out;
    EXPECT_NE(TempDir::Read(dir.File("board2.trace")).find("UNPLUG reason=fault"), std::string::npos)
        << "unplugged during Program, after its ID check";
    // Board 2 is left out. The others need both their success line and a verify afterwards, as the
    // line alone would not show what the chip holds.
    for (int b : {0, 1, 3}) {
        EXPECT_NE(r.out.find("board " + std::to_string(b) + ": Program successfully\n"), std::string::npos) << r.out;
        EXPECT_EQ(Cli({"--board", std::to_string(b), "verify", "-p", "AC912x OTP", "-f", kSample}).status, 0)
            << "board " << b << " is undisturbed";
    }
    RecordsDatabase db(dir.File("records.sqlite"));
    // The failed run is recorded too, so there are 4 Program rows and not 3. The verify runs above
    // are left out by the operation filter.
    EXPECT_EQ(db.Value("SELECT count(*) FROM records WHERE operation = 'Program'"), "4");
    EXPECT_EQ(db.Value("SELECT result_name FROM records WHERE board_index = 2"), "KV_BB_DEVICE_NOT_RUNNING");
}

TEST_F(CliGang, ADryRunLeavesEveryChipAsItWas) {
    ASSERT_EQ(Cli({"--board", "0,1", "read-id", "-p", "AC912x OTP"}).status, 0);  // makes the chips' state files
    // Board 1 is programmed once and board 0 not at all, so the dry run meets a used chip and a
    // fresh one.
    ASSERT_EQ(Cli({"--board", "1", "program", "-p", "AC912x OTP", "-f", kSample}).status, 0);
    // Both states are taken before the dry run and compared as whole files afterwards, so a change
    // in a single byte would show.
    const std::string fresh = State(0), once = State(1);
    ASSERT_FALSE(fresh.empty());
    const CliResult r = Cli({"--board", "0,1", "program", "--dry-run", "-p", "AC912x OTP", "-f", kSample});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The end address is included: 0x0000 to 0x1FFF is 0x2000, or 8192, bytes.
    EXPECT_NE(r.out.find("board 0: would write block 0 \"Firmware\" 0x00000000-0x00001FFF (8192 bytes) into "
                         "Firmware Code0, Trim0\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("board 1: Dry run successfully\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("board 0: message: Block 0 is blank"), std::string::npos) << r.err;
    // Board 1 already has block 0 in use from the run above, so the next blank one is block 1.
    EXPECT_NE(r.err.find("board 1: message: Block 1 is blank"), std::string::npos) << "where Program would go";
    EXPECT_EQ(State(0), fresh) << "byte for byte";
    EXPECT_EQ(State(1), once) << "byte for byte";
    RecordsDatabase db(dir.File("records.sqlite"));
    EXPECT_EQ(db.Value("SELECT count(*) FROM records WHERE operation = 'Dry Run' AND result = 0"), "2");
}

TEST_F(CliGang, AllMeansEveryBoard) {
    // Also covers the --board=value spelling; the other tests here pass the value as a separate
    // argument.
    const CliResult r = Cli({"--json", "--board=all", "read-id", "-p", "AC912x OTP"});
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json gang = nlohmann::json::parse(r.out);
    // A set makes the check independent of the order of the members. It would also hide a board
    // listed twice, which the count in the status line rules out.
    std::set<int> boards;
    for (const auto& member : gang["boards"]) boards.insert(member["board"].get<int>());
    EXPECT_EQ(boards, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(gang["status"], "4 passed, 0 failed");
}

// A command line that has to be refused as wrong usage, with a description that names the test
// case.
struct GangUsageCase {
    const char* what;
    std::vector<std::string> args;
};

void PrintTo(const GangUsageCase& c, std::ostream* out) { *out << c.what; }

class CliGangUsage : public CliGang, public ::testing::WithParamInterface<GangUsageCase> {};

TEST_P(CliGangUsage, ExitsWithTwoBeforeAnyBoardIsTouched) {
    const CliResult r = Cli(GetParam().args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_FALSE(r.err.empty());
    // A trace file for board 0 would mean that the board had been opened; its absence shows that
    // the arguments were refused first.
    EXPECT_FALSE(std::filesystem::exists(dir.File("board0.trace")));
}

// In the first row the range is expanded before duplicates are looked for: 0,1-2,0 becomes 0, 1,
// 2, 0. The last row has a valid list, but two boards cannot both write the one output file.
INSTANTIATE_TEST_SUITE_P(Cases, CliGangUsage, ::testing::Values(
    GangUsageCase{"a board twice", {"--board", "0,1-2,0", "read-id", "-p", "AC912x OTP"}},
    GangUsageCase{"a range backwards", {"--board", "3-1", "read-id", "-p", "AC912x OTP"}},
    GangUsageCase{"a trailing comma", {"--board", "0,", "read-id", "-p", "AC912x OTP"}},
    GangUsageCase{"a word", {"--board", "first", "read-id", "-p", "AC912x OTP"}},
    GangUsageCase{"dump writes one file", {"--board", "0,1", "dump", "-p", "AC912x OTP", "-o", "x.bin"}}),
    CaseName());

// A member whose process dies (its plug-in kills it mid-Program) leaves the
// others alone: its failure line, its complete object, and its one record,
// the running row it began, marked interrupted by the gang.
TEST_F(CliBench, AGangMemberThatDiesHasItsLineObjectAndOneRecord) {
    // Replaces the fixture's bench, whose board 1 has no chip: here both boards could succeed, so
    // a failure of board 1 comes from the plug-in being killed.
    dir.Write("Benchsim.ini", "[Main]\nBoardCount=2\nLog=bench.log\n"
                              "[Board0]\nChip=regmap256\nAddress=0x50\nTrace=board0.trace\n"
                              "[Board1]\nChip=regmap256\nAddress=0x50\nTrace=board1.trace\n");
    // KillOn names the device of board 1, so the one product file that both members share ends
    // only the member on that board.
    Product("Bench", std::string(kBenchProduct) + "KillOn=Board1.device\n");
    const std::string image = Image("image.qmf", "00000000");
    CliResult r = Cli({"--board", "0,1", "program", "-p", "Bench", "-f", image});
    // A member that was killed counts as a failed operation, status 1, and not as a board fault,
    // status 4.
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("board 0: Program successfully\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("board 1: Program failed (killed by signal 9)\n"), std::string::npos) << r.out;
    // Starting the search at size() - 2 steps over the newline that ends the output, so rfind
    // finds the one before the last line, and + 1 is where that line begins.
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "1 passed, 1 failed\n") << r.out;
    EXPECT_NE(r.err.find("board 1: omniburn-cli for board 1 ended by signal 9 (Killed)"), std::string::npos) << r.err;
    RecordsDatabase db(workspace + "/records.sqlite");
    const char* query = "SELECT board_index, result_name, status, state, messages FROM records ORDER BY id";
    auto rows = db.Rows(query);
    ASSERT_EQ(rows.size(), 2u) << "one record per board, the dead one's its own";
    // The members begin their rows independently, so either board may have the lower id; the row
    // is picked by its board.
    const auto& dead = rows[0].at("board_index") == "1" ? rows[0] : rows[1];
    EXPECT_EQ(dead.at("state"), "interrupted");
    EXPECT_EQ(dead.at("result_name"), "KV_MP_UNKNOWN_ERROR");
    EXPECT_EQ(dead.at("status"), "Program failed (killed by signal 9)");
    EXPECT_NE(dead.at("messages").find("omniburn-cli for board 1 ended by signal 9 (Killed)"), std::string::npos);

    r = Cli({"--json", "--board", "0,1", "program", "-p", "Bench", "-f", image});
    const nlohmann::json gang = nlohmann::json::parse(r.out);
    const nlohmann::json& member = gang["boards"][1];
    EXPECT_EQ(member["board"], 1);
    EXPECT_EQ(member["command"], "program");
    EXPECT_EQ(member["status"], "Program failed (killed by signal 9)");
    EXPECT_EQ(member["result_name"], "KV_MP_UNKNOWN_ERROR");
    EXPECT_EQ(member["exit_class_name"], "operation");
    // Must hold before the next check, as get<int>() throws when the value is no number.
    ASSERT_TRUE(member["record_id"].is_number()) << member.dump();
    EXPECT_EQ(db.Value("SELECT status FROM records WHERE id = " + std::to_string(member["record_id"].get<int>())),
              "Program failed (killed by signal 9)");
    // Two runs on two boards give 4 rows: the gang marked the dead member's own row each time and
    // did not add another.
    EXPECT_EQ(db.Value("SELECT count(*) FROM records"), "4");
}

// A member that hangs (stopped, as a plug-in caught in a wait would be) is
// stopped once past the gang's limit and reported as timed out; the others
// end as ever.
TEST_F(CliBench, AGangMemberPastTheTimeoutIsStoppedAndSaidTimedOut) {
    dir.Write("Benchsim.ini", "[Main]\nBoardCount=2\nLog=bench.log\n"
                              "[Board0]\nChip=regmap256\nAddress=0x50\n[Board1]\nChip=regmap256\nAddress=0x50\n");
    // StopOn is given only the device of board 1, so board 0 runs to its end well within the
    // limit.
    Product("Bench", std::string(kBenchProduct) + "StopOn=Board1.device\n");
    const auto started = std::chrono::steady_clock::now();
    const CliResult r = Cli({"--timeout", "1", "--board", "0,1", "program", "-p", "Bench", "-f", Image("image.qmf", "00000000")});
    // The limit is 1 s; 20 s leaves room for a slow machine and still fails if the gang went on
    // waiting for the stopped member.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "the stopped member held nobody";
    // A timeout counts as a board fault, status 4, whereas the member killed by its plug-in in the
    // test above counts as a failed operation, status 1.
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("board 0: Program successfully\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("board 1: Program failed (timed out after 1 s)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("board 1: omniburn-cli for board 1 ran past the gang's 1 s and was stopped"), std::string::npos)
        << r.err;
    RecordsDatabase db(workspace + "/records.sqlite");
    EXPECT_EQ(db.Value("SELECT state || ' ' || status FROM records WHERE board_index = 1"),
              "interrupted Program failed (timed out after 1 s)");
}

// On a terminal the gang draws one line with every board's progress, from
// the progress its members report, and never shows their reports as such.
TEST_F(CliBench, AGangOnATerminalShowsEveryBoardsProgress) {
    dir.Write("Benchsim.ini", "[Main]\nBoardCount=2\nLog=bench.log\n"
                              "[Board0]\nChip=regmap256\nAddress=0x50\n[Board1]\nChip=regmap256\nAddress=0x50\n");
    // The plug-in reports half and then the whole, so both boards have to reach 100% on the line
    // checked below.
    Product("Bench", std::string(kBenchProduct) + "Progress=0.5,1\n");
    const CliResult r = RunCliOnTerminal({"-w", workspace, "--board", "0,1", "program", "-p", "Bench", "-f",
                                          Image("image.qmf", "00000000")},
                                         cwd, environment);
    const std::string& shown = r.err;
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_NE(r.out.find("2 passed, 0 failed\n"), std::string::npos) << r.out;
    // The carriage return goes back to the start of the line and ESC [K clears what is left of it,
    // so each drawing replaces the one before. Both boards must stand in the same drawing.
    EXPECT_NE(shown.find("\rboard 0 100%  board 1 100%\033[K"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("omniburn-cli-progress"), std::string::npos) << shown;
}

// A reader that goes away (`| head -1`) must not end a board in the middle of
// its operation: every board finishes and is recorded.
TEST_F(CliBench, AGangWhoseReaderLeavesFinishesEveryBoard) {
    dir.Write("Benchsim.ini", "[Main]\nBoardCount=2\nLog=bench.log\n"
                              "[Board0]\nChip=regmap256\nAddress=0x50\nTrace=board0.trace\n"
                              "[Board1]\nChip=regmap256\nAddress=0x50\nTrace=board1.trace\n");
    int gone[2];
    ASSERT_EQ(pipe(gone), 0);
    // Closed before the program starts, so its very first write to standard output already meets a
    // pipe without a reader. On POSIX that raises SIGPIPE, which ends a process that does not
    // handle or ignore it.
    close(gone[0]);  // nobody reads standard output
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // StartCli is used because the test must choose the descriptors itself and wait for the
    // process; Cli would read the output.
    const pid_t pid = StartCli({"-w", workspace, "--board", "0,1", "program", "-p", "Bench", "-f",
                                Image("image.qmf", "00000000")},
                               environment, gone[1], quiet);
    close(gone[1]);
    close(quiet);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only when WIFEXITED holds; a gang ended by SIGPIPE would fail
    // here.
    EXPECT_TRUE(WIFEXITED(status)) << "the gang was not killed by its lost reader";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    RecordsDatabase db(workspace + "/records.sqlite");
    // Nothing can be read from standard output, so the records and the traces have to show that
    // both boards finished.
    EXPECT_EQ(db.Value("SELECT count(*) FROM records WHERE operation = 'Program' AND result = 0"), "2");
    // The transfer looked for is the image's second block, 16 bytes at 0x10, so a board that
    // stopped after the block at 0x00 would be noticed.
    for (const char* trace : {"board0.trace", "board1.trace"})
        EXPECT_NE(TempDir::Read(dir.File(trace)).find("I2CW bus=0 slave=0x50 alen=1 reg=0x10 len=16"), std::string::npos)
            << trace << ": both blocks written";
}

}  // namespace
