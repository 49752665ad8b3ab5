// omniburn-cli end to end on the simulated bench.
#include <stdlib.h>
#include <unistd.h>

#include "omniburn/core/board/BridgeConnection.h"
#include "tests/omniburn/cli/CliBenchFixture.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// Runs omniburn-cli as a process of its own against two simulated boards and checks its exit
// status, standard output and standard error. The fixture's SetUp writes the settings and one
// product file, and a test changes the scene by rewriting Benchsim.ini or a product before its
// next Cli call. Each Cli call is a new process, so what the chip on board 0 holds passes between
// calls through board0.state. That makes the order of calls matter: program has to come before a
// verify or read that expects the image.
TEST_F(CliBench, BoardsListsEveryBoard) {
    const CliResult r = Cli({"boards"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_FALSE(std::getline(lines, third));
    EXPECT_EQ(first.rfind("0\t", 0), 0u) << first;
    EXPECT_NE(first.find("Simulated Bench"), std::string::npos) << first;
    EXPECT_NE(first.find(dir.File("Board0.device")), std::string::npos) << first;
    EXPECT_EQ(second.rfind("1\t", 0), 0u) << second;
    EXPECT_NE(second.find(dir.File("Board1.device")), std::string::npos) << second;
    EXPECT_EQ(first.substr(first.size() - 12), " | SIMULATED") << "the word ends a simulated board's line";
}

// Product names are file names, chip IDs and messages come from plug-ins
// and chips: a control byte in them reaches the terminal as \xNN, never as itself.
TEST_F(CliBench, NamesIdsAndMessagesReachTheTerminalWithoutControls) {
    // The ESC, CR and BEL here are real bytes, and Product uses the name as the file name of the
    // .ini. A hex escape in a C++ literal runs on as long as hex digits follow, so [ and ] can
    // stand right behind \x1b without being taken into it.
    Product("Evil\x1b[2J\rName", std::string(kBenchProduct) + "ID=AC\x1b]0;x\x07\nInfoMessage=chip\x1b[31m says\n");
    CliResult r = Cli({"products"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The doubled backslashes make the expected text a literal backslash, x and two digits: CR
    // (13) shows as the four characters \x0d. The line end that the CLI adds itself stays a real
    // newline.
    EXPECT_NE(r.out.find("Evil\\x1b[2J\\x0dName\n"), std::string::npos) << r.out;
    // The product is looked up by its raw bytes, escaped only for display. Its ID goes to standard
    // output and its InfoMessage to standard error, so both streams are checked for the escaped
    // form.
    r = Cli({"read-id", "-p", "Evil\x1b[2J\rName"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("AC\\x1b]0;x\\x07\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("message: chip\\x1b[31m says\n"), std::string::npos) << r.err;
    // An unknown name comes straight back from the command line into the error, so it needs the
    // same escaping as names read from disk.
    r = Cli({"read-id", "-p", "No\x1b[2JSuch"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown product 'No\\x1b[2JSuch'"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

TEST_F(CliBench, ProgramVerifyReadAndDumpTheChip) {
    const std::string image = Image("image.qmf", "00000000");
    CliResult r = Cli({"program", "-p", "Bench", "-f", image});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Program successfully\n");
    EXPECT_EQ(r.err, "") << "no progress bar when standard error is no terminal";
    // One I2CW line per image block: 16 bytes at 0x00 and 16 at 0x10 make 2. Reading the ID
    // beforehand adds none, which lets other tests take a count of 0 as proof that nothing was
    // written.
    EXPECT_EQ(TraceCount("I2CW"), 2) << Trace();

    r = Cli({"verify", "-p", "Bench", "-f", image});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Verify successfully\n");

    r = Cli({"read", "-p", "Bench"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The blocks follow the product's MemoryMap, Code:0x00:32 and then Id:0xF0:4. Code shows the
    // bytes just programmed; Id shows zeros, since the image has no block there.
    EXPECT_EQ(r.out,
              "Block 0\nName: Code\nStart address: 0x00000000 (0)\nLength: 0x00000020 (32) bytes\n"
              "0x00000000  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \n"
              "0x00000010  10 11 12 13 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F \n\n"
              "Block 1\nName: Id\nStart address: 0x000000F0 (240)\nLength: 0x00000004 (4) bytes\n"
              "0x000000F0  00 00 00 00 \n\n"
              "Read successfully\n");

    const std::string dump = dir.File("dump.bin");
    r = Cli({"dump", "-p", "Bench", "-o", dump});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Dump successfully\n");
    // The dump joins the mapped regions in map order and leaves out the gap from 0x20 to 0xEF: 32
    // counting bytes plus 4 ID bytes give 36 bytes, not 244.
    std::string expected;
    for (int i = 0; i < 32; ++i) expected += static_cast<char>(i);
    // The count and character form is needed for the zeros: appending a "\0\0\0\0" literal would
    // add nothing, as a C string ends at its first NUL.
    expected += std::string(4, '\0');
    EXPECT_EQ(TempDir::Read(dump), expected);
}

TEST_F(CliBench, VerifyOfAnotherImageFails) {
    // This image covers only 0x00 to 0x1F, so the four bytes at 0xF0 stay zero and differ from the
    // second image.
    ASSERT_EQ(Cli({"program", "-p", "Bench", "-f", Image("image.qmf", "00000000")}).status, 0);
    WriteTestQmf(dir.File("other.qmf"), {{0xF0, 4}}, "00000000", {});  // F0 F1 F2 F3 where the chip holds zeros
    const CliResult r = Cli({"verify", "-p", "Bench", "-f", dir.File("other.qmf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Verify failed (KV_MP_VERIFY_FAILED)\n");
}

TEST_F(CliBench, ProgramChecksTheChipIdFirst) {
    // The chip's ID is the four zero bytes at 0xF0, printed as 00000000, so an image made for
    // DEADBEEF cannot match it.
    const std::string image = Image("image.qmf", "DEADBEEF");
    CliResult r = Cli({"program", "-p", "Bench", "-f", image});
    EXPECT_EQ(r.status, 5) << "the chip's identity";
    EXPECT_EQ(r.out, "Check ID failed (KV_MP_ID_MISMATCH)\n");
    EXPECT_EQ(r.err, "message: ID mismatsh: \nmessage: File ID = DEADBEEF\nmessage: Device ID = 00000000\n");
    // The check has to come before the first write, or an image for another chip would already
    // have changed this one when the mismatch is reported.
    EXPECT_EQ(TraceCount("I2CW"), 0) << "nothing written";

    // The same image and the same chip: only the option differs, so the success comes from the
    // skipped check.
    r = Cli({"--no-check-id", "program", "-p", "Bench", "-f", image});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Program successfully\n");
}

TEST_F(CliBench, CheckIdZeroInTheWindowsSettingsFile) {
    // Cli runs the program in cwd, so a settings file placed there is the one it finds. The image
    // carries the mismatching ID that is refused with status 5 under default settings; success
    // here shows that the setting was read.
    dir.Write("cwd/Omniburn.ini", "[Main]\nCheckID=0\n");
    const CliResult r = Cli({"program", "-p", "Bench", "-f", Image("image.qmf", "DEADBEEF")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Program successfully\n");
}

TEST_F(CliBench, ReadIdPrintsTheId) {
    CliResult r = Cli({"read-id", "-p", "Bench"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Read ID successfully\n00000000\n");
    // The missing chip gives a KV_BB_ code, as board faults do, yet the exit status is 5 and not
    // 4: the bridge works and only the chip's address goes unanswered.
    r = Cli({"--board", "1", "read-id", "-p", "Bench"});
    EXPECT_EQ(r.status, 5) << "no chip answers: the chip's identity";
    EXPECT_EQ(r.out, "Read ID failed (KV_BB_ADDRESS_NACK)\n") << "board 1 carries no chip";
}

TEST_F(CliBench, OnATerminalTheOperationRunsWithItsTimeAndEndsWithPassOrFail) {
    const std::string image = Image("image.qmf", "00000000");
    // This call bypasses the fixture's Cli, so it has to pass -w with the workspace itself.
    CliResult r = RunCliOnTerminal({"-w", workspace, "program", "-p", "Bench", "-f", image}, cwd, environment);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Program successfully\n") << "standard output as without a terminal";
    EXPECT_NE(r.err.find("Program\u2026 0:00 ["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("working"), std::string::npos) << "no report yet: work going on, how far unknown";
    EXPECT_NE(r.err.find("\033[32mPASS  Program  0:00  Program successfully\033[0m\r\n"), std::string::npos) << r.err;

    // The file is rewritten under the same path, so BENCHSIM_CONFIG in environment still points to
    // it and the next process picks up the fault.
    dir.Write("Benchsim.ini", Bench("FailTransfer=2\nFailCode=-12\n"));
    // With the ID check skipped, no Check ID step can meet the fault first, and the failure is
    // reported under Program.
    r = RunCliOnTerminal({"-w", workspace, "--no-check-id", "program", "-p", "Bench", "-f", image}, cwd, environment);
    EXPECT_EQ(r.status, 4) << "a bus timeout is the board's";
    EXPECT_EQ(r.out, "Program failed (KV_BB_TIMEOUT)\n");
    EXPECT_NE(r.err.find("\033[31mFAIL  Program  0:00  Program failed (KV_BB_TIMEOUT)\033[0m\r\n"), std::string::npos)
        << r.err;
}

TEST_F(CliBench, ABoardThatIsNotThereIsNamedWithTheBoardsThereAre) {
    // A well-formed index that no board has is a failure of the board, status 4. Text that is no
    // index at all is a usage error, status 2, as AWrongBoardNumberNamesTheBoardsThereAre shows.
    const CliResult r = Cli({"--board", "5", "read-id", "-p", "Bench"});
    EXPECT_EQ(r.status, 4) << "the board";
    EXPECT_EQ(r.out, "Read ID failed (KV_BB_DEVICE_OPEN_FAILED)\n") << "nothing runs without the board";
    EXPECT_EQ(r.err, "omniburn-cli: bridge board 5 is not connected: no board 5: the board libraries offer 2 boards, "
                     "0 to 1\n");
}

// Detect tries every product's plug-in on the board: without one it runs
// nothing (no plug-in is asked for an ID) and fails, recorded, as every
// chip command does without its board.
TEST_F(CliBench, WithoutABoardDetectFailsAsTheOtherChipCommandsDo) {
    // Rewrites the fixture's Bench product with the same keys plus a log of the plug-in's calls,
    // which the last check searches for ReadID.
    Product("Bench", std::string(kBenchProduct) + "Log=" + dir.File("plugin.log") + "\n");
    const std::string note = "omniburn-cli: bridge board 5 is not connected: no board 5: the board libraries offer 2 "
                             "boards, 0 to 1\n";
    const struct {
        std::vector<std::string> args;
        const char* operation;
        const char* status;
    } commands[] = {
        {{"--board", "5", "read-id", "-p", "Bench"}, "Read ID", "Read ID failed (KV_BB_DEVICE_OPEN_FAILED)"},
        {{"--board", "5", "detect"}, "Detect", "Detect ID failed (KV_BB_DEVICE_OPEN_FAILED)"},
    };
    for (const auto& c : commands) {
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.status, 4) << c.operation << ": the board";
        EXPECT_EQ(r.out, std::string(c.status) + "\n");
        EXPECT_EQ(r.err, note);
        // The highest id is the row of the command that has just ended, so the loop can share one
        // records file. In SQL, joining with || gives NULL as soon as one part is NULL, so a
        // column left unset would fail the comparison too.
        RecordsDatabase db(dir.File("workspace/records.sqlite"));
        EXPECT_EQ(db.Value("SELECT operation || ' | ' || result_name || ' | ' || status || ' | ' || state FROM records "
                           "ORDER BY id DESC LIMIT 1"),
                  std::string(c.operation) + " | KV_BB_DEVICE_OPEN_FAILED | " + c.status + " | done");
    }
    EXPECT_EQ(TempDir::Read(dir.File("plugin.log")).find("ReadID"), std::string::npos) << "no plug-in was asked";
}

TEST_F(CliBench, ABoardHeldElsewhereIsRefusedWithTheHoldersProcess) {
    // This test process holds board 0, as an open Omniburn window would.
    setenv("HUBLANE_CONFIG", environment["HUBLANE_CONFIG"].c_str(), 1);
    // BridgeConnection runs inside this process and needs the settings in its own environment,
    // while the CLI gets them from the environment map. Both must name the same files, or the two
    // would not compete for one board.
    setenv("BENCHSIM_CONFIG", environment["BENCHSIM_CONFIG"].c_str(), 1);
    BridgeConnection window;
    ASSERT_NE(window.Connect(0), nullptr) << window.LastError();
    // Neither command passes --board, so both go to board 0, the one held here.
    const struct {
        std::vector<std::string> args;
        const char* status;
    } cases[] = {
        {{"program", "-p", "Bench", "-f", Image("image.qmf", "00000000")}, "Program failed (KV_BB_DEVICE_OPEN_FAILED)"},
        {{"detect"}, "Detect ID failed (KV_BB_DEVICE_OPEN_FAILED)"},
    };
    for (const auto& c : cases) {
        const CliResult r = Cli(c.args);
        EXPECT_EQ(r.status, 4) << c.args[0];
        EXPECT_EQ(r.out, std::string(c.status) + "\n") << c.args[0];
        // The whole of standard error is compared, so an extra line would fail the test. The
        // process ID is that of this test, which holds the board.
        EXPECT_EQ(r.err, "omniburn-cli: bridge board 0 is not connected: board 0 not connected: it is held by process " +
                             std::to_string(getpid()) + "\n")
            << c.args[0] << ": the reason, and nothing about a command not offered";
    }
    // The board is released while its settings are still in place; then the variables are removed,
    // so that later tests in this process do not inherit paths into this test's folder.
    window.Disconnect();
    unsetenv("HUBLANE_CONFIG");
    unsetenv("BENCHSIM_CONFIG");
}

TEST_F(CliBench, AWrongBoardNumberNamesTheBoardsThereAre) {
    // A sign, a range without an end, and a number of twenty digits, which is more than 64 bits
    // can hold (at most 18446744073709551615). The products command uses no chip, so the option is
    // checked even where no board is needed.
    for (const char* board : {"-1", "1-", "99999999999999999999"}) {
        const CliResult r = Cli({"--board", board, "products"});
        EXPECT_EQ(r.status, 2) << board;
        EXPECT_EQ(r.err, std::string("omniburn-cli: --board takes a board index, a list such as 0,2,3 or 4-7, a "
                                     "board's device path as 'omniburn-cli boards' prints it, or all, not '") +
                             board + "' (boards are numbered 0 to 1, 'omniburn-cli boards' lists them)\n");
    }
}

// A board by its device path as `boards` prints it, alone or in a gang's
// list; one that no board has is a usage error that lists the boards.
TEST_F(CliBench, ABoardByItsDevicePath) {
    const std::string first = dir.File("Board0.device"), second = dir.File("Board1.device");
    // Written through the path and read back through index 0: the 0x5a can only come back if both
    // name the same board.
    CliResult r = Cli({"--board", first, "reg-write", "0x50", "0x10", "0x5a"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Cli({"--board", "0", "reg-read", "0x50", "0x10"});
    EXPECT_EQ(r.out, "0x5a\n") << "the board of that path";
    r = Cli({"--board", second, "reg-read", "0x50", "0x10"});
    EXPECT_NE(r.status, 0) << "board 1 carries no chip";

    r = Cli({"--json", "--board", first + "," + second, "reg-read", "0x50", "0x10"});
    EXPECT_NE(r.out.find("\"board\":0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"board\":1"), std::string::npos) << r.out;
    // Only board 0 has a chip to answer, so one member of the two passes.
    EXPECT_NE(r.out.find("\"passed\":1"), std::string::npos) << "a gang of the two: " << r.out;

    // Text that does not begin like an index is taken for a device path, so a plain word and a
    // path in the right form but of no board get the same message.
    for (const std::string& wrong : {std::string("two"), dir.File("Board7.device")}) {
        r = Cli({"--board", wrong, "reg-read", "0x50", "0x10"});
        EXPECT_EQ(r.status, 2) << wrong;
        EXPECT_EQ(r.err, "omniburn-cli: --board: no board has the device path '" + wrong + "' (the boards: 0 " + first +
                             ", 1 " + second + ")\n");
    }
    // The index and the path both lead to board 1, so duplicates have to be looked for after paths
    // are turned into indexes; comparing the texts would miss this one.
    r = Cli({"--board", "1," + second, "reg-read", "0x50", "0x10"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "omniburn-cli: --board names board 1 twice\n");
}

TEST_F(CliBench, ABusFaultFailsTheProgram) {
    dir.Write("Benchsim.ini", Bench("FailTransfer=2\nFailCode=-12\n"));
    const CliResult r = Cli({"--no-check-id", "program", "-p", "Bench", "-f", Image("image.qmf", "")});
    EXPECT_EQ(r.status, 4) << "a bus code: the board";
    EXPECT_EQ(r.out, "Program failed (KV_BB_TIMEOUT)\n");
}

TEST_F(CliBench, DetectFindsTheOneProductThatAnswers) {
    // This product's ID read fails with an error, so detect passes over it and Bench stays the
    // only match.
    Product("Other", "ReadID=-71\n");
    CliResult r = Cli({"detect"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Detect ID successfully\nBench\n");

    // A second product with identical settings reads the same ID from the same chip. Detect then
    // names both and chooses neither.
    Product("Twin", kBenchProduct);
    r = Cli({"detect"});
    EXPECT_EQ(r.status, 5) << "detect with several";
    EXPECT_EQ(r.out, "\n") << "an ambiguous result has an empty status";
    EXPECT_EQ(r.err, "message: ID is ambiguous:\nmessage: \nmessage: Product Bench detect ID 00000000\n"
                     "message: Product Twin detect ID 00000000\nmessage: \nmessage: Please select product manually.\n");

    // Both matching products are still there, but board 1 has no chip. The status carries no
    // result name in brackets, unlike a detect whose board is missing.
    r = Cli({"--board", "1", "detect"});
    EXPECT_EQ(r.status, 5) << "detect with none";
    EXPECT_EQ(r.out, "Detect ID failed\n");
    EXPECT_EQ(r.err, "message: Detect ID failed\n");
}

TEST_F(CliBench, OneStepCommandsAndWhatAProductDoesNotOffer) {
    CliResult r = Cli({"blank-check", "-p", "Bench"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Blank check successfully\n");
    // 0x3D is 0x3F with bit 0x02 cleared. Erase=-76 would make an erase that ran end with status
    // 1, as it does for the next product, so status 2 shows that the command was refused before
    // the plug-in ran it.
    Product("NoErase", "Capabilities=0x3D\nErase=-76\n");
    r = Cli({"erase", "-p", "NoErase"});
    EXPECT_EQ(r.status, 2) << "a command the product does not offer is a usage error";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "omniburn-cli: Erase is not offered by product 'NoErase'\n");
    // The doubled backslash puts a backslash and an n into the .ini line, which come out as line
    // breaks in the message. The status line takes only the first line of it, while standard error
    // gets one message line for each.
    Product("Erases", "Erase=-76\nErrorMessage=cells stuck\\nat row 3\\n\n");
    r = Cli({"erase", "-p", "Erases"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Erase failed (KV_MP_ERASE_FAILED): cells stuck\n");
    EXPECT_EQ(r.err, "message: cells stuck\nmessage: at row 3\n") << "a break at the end starts no line";
}

}  // namespace
