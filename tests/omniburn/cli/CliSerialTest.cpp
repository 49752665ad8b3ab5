// Serial numbers on the 912x: each chip its own serial, taken once with its
// Program's running row, patched into a copy of the image whose CRC word
// Fusemill makes anew; Verify reads it back and asks the records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <thread>

#include "omniburn/records/RecordJson.h"
#include "tests/omniburn/cli/CliSerialFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordsDatabase.h"

namespace {

TEST_F(CliSerial, AGangGivesEachChipItsOwnSerialWithItsOwnCrcWord) {
    // 999999 is the largest number the six digits after "SN" can hold in the eight-byte field.
    Number(workspace, std::string(kSerialKeys) + "First=1\nLast=999999\n");
    const std::string before = TempDir::Read(image);
    const CliResult r = Cli({"--board", "0-3", "program", "-p", "AC912x OTP", "-f", image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(TempDir::Read(image), before) << "the file on disk is never patched";

    RecordsDatabase db(workspace + "/records.sqlite");
    // The rows are ordered by board, not by serial: which board of the gang gets which number is
    // left open, and the set below checks just that 1 to 4 were each given out once.
    const auto rows = db.Rows("SELECT board_index, serial, state, result_name FROM records ORDER BY board_index");
    ASSERT_EQ(rows.size(), 4u);
    std::set<std::string> serials;
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("state"), "done");
        EXPECT_EQ(row.at("result_name"), "KV_MP_SUCCESS");
        const int serial = std::stoi(row.at("serial"));
        char text[16];
        // Serial 3 becomes "SN000003", eight characters, the Length in kSerialKeys.
        std::snprintf(text, sizeof text, "SN%06d", serial);
        const std::string state = "chip" + row.at("board_index") + ".state";
        EXPECT_EQ(SerialOn(state), text) << "the chip holds its record's serial";
        // The serial lies inside block 0, so patching it changes the block's CRC. The cells read
        // from the chip must therefore carry a word made for this serial, not the one from the
        // image file.
        EXPECT_TRUE(CrcMatches(Cells(state))) << state << ": File CRC = Read CRC = the CRC over the patched image";
        EXPECT_NE(r.out.find("board " + row.at("board_index") + ": serial " + text + "\n"), std::string::npos) << r.out;
        serials.insert(row.at("serial"));
    }
    EXPECT_EQ(serials, (std::set<std::string>{"1", "2", "3", "4"})) << "one each, none twice";
    EXPECT_NE(Cells("chip0.state"), Cells("chip1.state"));
}

TEST_F(CliSerial, VerifyReadsTheSerialBackAndAsksTheRecordsWhoGaveIt) {
    Number(workspace, std::string(kSerialKeys) + "First=5000\nLast=5999\n");
    ASSERT_EQ(Cli({"program", "-p", "AC912x OTP", "-f", image}).status, 0);
    CliResult r = Cli({"--json", "verify", "-p", "AC912x OTP", "-f", image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The number and the text are separate fields in the JSON: 5000 is what the records count
    // with, "SN005000" is what stands in the chip.
    const KVJson json = KVJson::parse(r.out);
    EXPECT_EQ(json.at("serial"), 5000);
    EXPECT_EQ(json.at("serial_text"), "SN005000");
    EXPECT_NE(r.err.find("message: Serial SN005000"), std::string::npos) << r.err;

    // Another station's records never gave it.
    const std::string other = KVCopyDemoWorkspace(dir, "other");
    // The second workspace has the same product and range but its own records. The environment
    // stays as it was, so this Verify reads the very chip programmed above, and the missing record
    // alone makes it fail.
    Number(other, std::string(kSerialKeys) + "First=5000\nLast=5999\n");
    r = Cli({"verify", "-p", "AC912x OTP", "-f", image}, other);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("Verify failed (KV_MP_VERIFY_FAILED)"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("message: Serial SN005000 was never given to a chip of product AC912x OTP: no Program in "
                         "this station's records took it"),
              std::string::npos)
        << r.err;

    // A chip of the other range, or no serial at all.
    r = Cli({"--board", "1", "verify", "-p", "AC912x OTP", "-f", image});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("No block is programmed: the chip is blank"), std::string::npos) << r.err;
}

TEST_F(CliSerial, ADryRunShowsTheSerialItWouldUseAndTakesNone) {
    Number(workspace, std::string(kSerialKeys) + "First=42\nLast=99\n");
    CliResult r = Cli({"program", "--dry-run", "-p", "AC912x OTP", "-f", image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("would write serial SN000042\nDry run successfully\n"), std::string::npos) << r.out;
    // A second dry run showing 42 again proves that the first took nothing, and the real Program
    // below, which also gets 42, proves the same of both.
    r = Cli({"program", "--dry-run", "-p", "AC912x OTP", "-f", image});
    EXPECT_NE(r.out.find("would write serial SN000042\n"), std::string::npos) << "a dry run takes none";
    r = Cli({"program", "-p", "AC912x OTP", "-f", image});
    EXPECT_NE(r.out.find("serial SN000042\nProgram successfully\n"), std::string::npos) << r.out;
}

TEST_F(CliSerial, AUsedUpRangeStopsBeforeTheChipIsTouched) {
    // From 1 in steps of 2 the range up to 3 holds two serials, 1 and 3. The next would be 5, so
    // the third Program finds none.
    Number(workspace, std::string(kSerialKeys) + "First=1\nLast=3\nStep=2\n");
    ASSERT_EQ(Cli({"--board", "0", "program", "-p", "AC912x OTP", "-f", image}).status, 0);
    ASSERT_EQ(Cli({"--board", "1", "program", "-p", "AC912x OTP", "-f", image}).status, 0);
    // Cells starts from a buffer filled with 0xFF, so a chip whose state file does not exist yet
    // reads as blank here, and the comparison after the run still holds.
    const std::vector<uint8_t> blank = Cells("chip2.state");
    const CliResult r = Cli({"--board", "2", "program", "-p", "AC912x OTP", "-f", image});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "Program failed (KV_MP_PROGRAM_FAILED)\n");
    EXPECT_NE(r.err.find("message: no serials left for product AC912x OTP: every serial of 1-3 is given"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Cells("chip2.state"), blank) << "no serial, no Program";
    RecordsDatabase db(workspace + "/records.sqlite");
    // group_concat skips NULL; coalesce turns the refused run's missing serial into "-", which
    // shows that this run was recorded too.
    EXPECT_EQ(db.Value("SELECT group_concat(coalesce(serial, '-'), ' ') FROM records ORDER BY id"), "1 3 -");
}

// A Program killed while it burns has used its serial: the next chip gets the next one.
TEST_F(CliSerial, AProgramKilledMidRunLeavesItsSerialConsumedAndInterrupted) {
    Number(workspace, std::string(kSerialKeys) + "First=1\nLast=99\n");
    // On the wire a Program takes seconds: time to kill it while it burns.
    Bench(2, "chip", "Timing=wire\n");
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // StartCli is used because Cli waits for the process to end. It adds neither the workspace nor
    // the settings folder by itself, so both are passed here.
    const pid_t cli = StartCli({"-w", workspace, "program", "-p", "AC912x OTP", "-f", image},
                               CliEnvironment(environment, dir), null, null, dir.Path().string());
    // The child has its own copies of the descriptor as standard output and error, so closing it
    // here does not affect the run.
    close(null);
    // This must stay ahead of the kill: a failed start yields -1, and kill with -1 signals every
    // process the user may signal.
    ASSERT_GT(cli, 0);
    const std::string records = workspace + "/records.sqlite";
    bool running = false;
    // 500 rounds of 10 ms bound the wait at about five seconds plus the time of the queries. The
    // loop ends early once the running row with serial 1 is seen.
    for (int i = 0; i < 500 && !running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!std::filesystem::exists(records)) continue;
        try {
            RecordsDatabase db(records);
            running = db.Value("SELECT count(*) FROM records WHERE state = 'running' AND serial = 1") == "1";
        } catch (const std::runtime_error&) {
            // The file is being made: its tables are not there yet.
        }
    }
    // Its row is in the file before the chip is touched; then the burn begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // SIGKILL cannot be caught, so the tool has no chance to close its record or give the serial
    // back.
    kill(cli, SIGKILL);
    int status = 0;
    // The child is reaped before the assertions, which may leave the test early. WIFSIGNALED then
    // confirms that the kill ended the run; a Program that had finished by itself would prove
    // nothing about an interruption.
    waitpid(cli, &status, 0);
    ASSERT_TRUE(running) << "the running row with its serial was never seen";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_NE(SerialOn("chip0.state"), "SN000001") << "killed before the serial's page was burnt";

    // Rewrites the bench without Timing=wire, so the second Program need not take wire time. The
    // state file names stay the same, and the half-burnt chip of board 0 keeps its cells.
    Bench(2);
    const CliResult r = Cli({"--board", "1", "program", "-p", "AC912x OTP", "-f", image});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(SerialOn("chip1.state"), "SN000002");
    RecordsDatabase db(records);
    // The killed process cannot have written "interrupted" itself: its row said running while it
    // burned. Serial 1 is not handed out again, so the next chip has 2.
    EXPECT_EQ(db.Value("SELECT group_concat(serial || ':' || state, ' ') FROM records ORDER BY id"),
              "1:interrupted 2:done");
    EXPECT_EQ(db.Value("SELECT status FROM records WHERE serial = 1"),
              "Program interrupted: process " + std::to_string(cli) + " ended before the operation did");
}

struct RefusalCase {
    const char* what;
    const char* product;
    // The complete body of [Serial], appended to the product's ini: these cases bring their own
    // Address, Length and Format and do not use kSerialKeys.
    const char* serial;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.what; }

class CliSerialRefusal : public CliSerial, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliSerialRefusal, IsSaidWhenTheProductLoads) {
    const RefusalCase& c = GetParam();
    Number(workspace, c.serial, c.product);
    // read-id writes no serial, yet it is refused with status 2: the section is checked when the
    // product loads, whatever the command.
    const CliResult r = Cli({"read-id", "-p", c.product});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(std::string("message: Product ") + c.product + " is refused: " + c.message),
              std::string::npos)
        << r.err;
}

// The spans follow from address and length. 0x3FFE with 4 bytes runs to 0x4001, two bytes past the
// last cell, 0x3FFF. 8186 is 0x1FFA, and 4 bytes run to 0x1FFD, whose last two lie in the CRC word
// that starts at 8188, 0x1FFC.
INSTANTIATE_TEST_SUITE_P(Cases, CliSerialRefusal, ::testing::Values(
    RefusalCase{"a key out of range", "AC912x OTP", "Address=0x1F00\nLength=20\nFormat=le\nFirst=1\nLast=9\n",
                "[Serial] Length=20: a serial has 1 to 16 bytes"},
    RefusalCase{"a field outside the chip", "AC912x OTP", "Address=0x3FFE\nLength=4\nFormat=le\nFirst=1\nLast=9\n",
                "[Serial] Address=0x3FFE Length=4 (0x3FFE-0x4001): 0x4000 is in no region of the chip's memory map"},
    RefusalCase{"the CRC word", "AC912x OTP", "Address=8186\nLength=4\nFormat=le\nFirst=1\nLast=9\n",
                "[Serial]: Fusemill cannot take a serial at 0x1FFA-0x1FFD: 0x1FFA-0x1FFD is the CRC-32 word "
                "(CRC32ByteAddr 8188)"},
    RefusalCase{"a plug-in that cannot", "PM4631 MTP", "Address=0x100\nLength=4\nFormat=le\nFirst=1\nLast=9\n",
                "[Serial]: Mtpwright cannot take a serial at 0x100-0x103: Mtpwright does not say how its image keeps "
                "what it derives from its bytes (a checksum), so it cannot give each chip data of its own"},
    RefusalCase{"a line's pool without a server", "AC912x OTP",
                "Address=0x1F00\nLength=4\nFormat=le\nFirst=1\nLast=9\nPool=line\n",
                "[Serial] Pool=line: the workspace names no records server (Server= in [Records] of Workspace.ini, "
                "or OMNIBURN_RECORDS_SERVER)"}),
    CaseName());

}  // namespace

namespace {

TEST_F(CliSerial, RecordsListTheSerialsAndFindAChipByItsSerial) {
    Number(workspace, std::string(kSerialKeys) + "First=1\nLast=10\n");
    // The statuses are not checked because the third run is meant to fail: serials 1 and 2 fill
    // the chip's two blocks and 3 is spent on the failure. The chip of board 1 then gets 4.
    for (int i = 0; i < 3; ++i) Cli({"--board", "0", "program", "-p", "AC912x OTP", "-f", image});
    // Both OTP blocks are used: the third Program fails, and has used serial 3.
    ASSERT_EQ(Cli({"--board", "1", "program", "-p", "AC912x OTP", "-f", image}).status, 0);

    CliResult r = Cli({"records", "serials"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A failed serial has a line of its own and counts neither as given nor as free. Of 1-10 that
    // makes three given, one failed and the six from 5 to 10 free.
    EXPECT_EQ(r.out, "AC912x OTP  station pool 1-10\n"
                     "  given        1-2, 4 (3)\n"
                     "  failed       3 (1)\n"
                     "  interrupted  - (0)\n"
                     "  running      - (0)\n"
                     "  free         5-10 (6)\n");
    r = Cli({"--json", "records", "serials", "--product", "AC912x OTP"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const KVJson serials = KVJson::parse(r.out).at("serials");
    ASSERT_EQ(serials.size(), 1u);
    // In JSON a range is a pair of first and last, so the single serial 4 is [4,4].
    EXPECT_EQ(serials[0].at("given"), KVJson::parse("[[1,2],[4,4]]"));
    EXPECT_EQ(serials[0].at("failed_count"), 1);
    EXPECT_EQ(serials[0].at("free"), KVJson::parse("[[5,10]]"));

    r = Cli({"records", "--serial", "3", "--format", "csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Two newlines are the header and one record, the failed Program that used serial 3.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_NE(r.out.find("Program failed (KV_MP_VERIFY_FAILED)"), std::string::npos) << r.out;
    // The product's Prefix and Format turn "SN000004" back into 4. Without --product there is
    // nothing to read the text by, hence the status 2 below.
    r = Cli({"records", "--product", "AC912x OTP", "--serial", "SN000004", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const KVJson found = KVJson::parse(r.out);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].at("board_index"), 1);
    EXPECT_EQ(found[0].at("serial"), 4);
    EXPECT_EQ(Cli({"records", "--serial", "SN000004"}).status, 2) << "its text needs the product that writes it";
}

}  // namespace

namespace {

TEST_F(CliSerial, AnImageWithoutRoomForTheSerialIsRefusedWhenItLoads) {
    Number(workspace, std::string(kSerialKeys) + "First=1\nLast=9\n");
    // 0x100 bytes end at 0x00FF, far below the field at 0x1F00, so the image has nothing there to
    // patch.
    const std::string small = dir.Write("small.bin", std::string(0x100, '\x11'));
    const CliResult r = Cli({"program", "-p", "AC912x OTP", "-f", small});
    // Status 3 marks the program file as the cause, unlike the 2 given when the product itself is
    // refused.
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.out, "Load file failed (KV_PF_OUT_OF_MEM_RANGE): " + small + "\n");
    EXPECT_NE(r.err.find("[Serial] Address=0x1F00 Length=8 (0x1F00-0x1F07): the program file holds no bytes there, so "
                         "it has no room for the serial"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(workspace + "/records.sqlite")) << "the chip is never reached: no serial taken";
}

}  // namespace
