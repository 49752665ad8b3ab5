// The `benchsim` command: list, reset and unplug, run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::HasSubstr;

// Runs the built benchsim program through a shell and checks its exit status and output, while
// this test process itself connects boards through Hublane. The bench has two boards: board 0 with
// a chip and a state file, board 1 with neither. The program finds the bench through --config and
// the library in this process through BENCHSIM_CONFIG, and both name the same Benchsim.ini, so one
// sees what the other does.
struct SRun {
    int status;
    std::string out;  // standard output and standard error together
};

class BenchsimTool : public BenchTest {
protected:
    void SetUp() override {
        WriteBench("[Board0]\nChip=regmap256\nState=state/board0.state\nDevice=board0.device\n\n"
                   "[Board1]\nDevice=board1.device\n",
                   2);
        // WriteBench has just set the variable to the same file; left in place, it could hide a
        // --config that has no effect.
        unsetenv("BENCHSIM_CONFIG");  // the command is told with --config
    }
    // The arguments go into the command line unquoted, so the shell splits "unplug 0" into two
    // words.
    SRun Run(const std::string& arguments) const {
        const std::string command = std::string(OMNIBURN_BIN_DIR) + "/benchsim --config " +
                                    m_folder.File("Benchsim.ini") + " " + arguments + " 2>&1";
        // A status of -1 means there was no exit code: popen failed or the command did not end
        // normally.
        SRun run{-1, {}};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return run;
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
        const int status = pclose(pipe);
        // pclose returns a wait status, not the exit code itself, so the code has to be taken out
        // of it.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    IKVBridgeBoard* ConnectHere(int index = 0) {
        // SetUp removed the variable, so it has to be back before Hublane loads the bench's
        // settings.
        setenv("BENCHSIM_CONFIG", m_folder.File("Benchsim.ini").c_str(), 1);
        return Connect(index);
    }
};

TEST_F(BenchsimTool, ListsTheBoards) {
    IKVBridgeBoard* board = ConnectHere();
    ASSERT_NE(board, nullptr);
    const SRun run = Run("list");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr(m_folder.File("Benchsim.ini") + ": 2 boards\n"));
    // The process named is this test, not the command: the board was connected by the library
    // loaded here.
    EXPECT_THAT(run.out, HasSubstr("board 0: chip regmap256 (256-byte register map)\n  device " +
                                   m_folder.File("board0.device") + ": connected by process " +
                                   std::to_string(getpid()) + "\n  state  " + m_folder.File("state/board0.state") +
                                   "\n"));
    EXPECT_THAT(run.out, HasSubstr("board 1: no chip\n  device " + m_folder.File("board1.device") +
                                   ": unplugged\n  state  none"));
    EXPECT_THAT(run.out, HasSubstr("chip models: "));
    Disconnect(board);
    EXPECT_THAT(Run("list").out, HasSubstr(": plugged in, not connected"));
}

TEST_F(BenchsimTool, UnplugTakesAConnectedBoardAway) {
    IKVBridgeBoard* board = ConnectHere();
    ASSERT_NE(board, nullptr);
    const SRun run = Run("unplug 0");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "board 0 unplugged (it was connected by process " + std::to_string(getpid()) + ")\n");
    // The board object outlives the unplug but gives out no I2C module any more. It is still
    // handed back through Disconnect.
    EXPECT_EQ(board->GetI2CModule(), nullptr);
    Disconnect(board);
    EXPECT_EQ(Run("unplug 0").out, "board 0 is already unplugged\n");
}

TEST_F(BenchsimTool, ResetGivesAFactoryChip) {
    IKVBridgeBoard* board = ConnectHere();
    ASSERT_NE(board, nullptr);
    // 0x99 in register 0x10 is the mark that the reset has to wipe; the read after the second
    // connect expects 0 there.
    ASSERT_EQ(board->GetI2CModule()->I2CPutByteData(0, 0x50, 0x10, 0x99), KV_BB_SUCCESS);
    // Reset unplugs the connected board before it takes the chip's memory.
    const SRun run = Run("reset 0");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(run.out, HasSubstr("board 0 unplugged"));
    EXPECT_THAT(run.out, HasSubstr("board 0: the chip is back in factory state (" +
                                   m_folder.File("state/board0.state") + " removed)"));
    EXPECT_EQ(board->GetI2CModule(), nullptr);
    Disconnect(board);

    board = ConnectHere();
    ASSERT_NE(board, nullptr) << BenchLog();
    EXPECT_EQ(board->GetI2CModule()->I2CGetByteData(0, 0x50, 0x10), 0);
    Disconnect(board);
    EXPECT_THAT(Run("reset 1").out, HasSubstr("board 1 keeps no state"));
}

TEST_F(BenchsimTool, ResetLeavesAFileThatIsNoStateFile) {
    // Plain text takes the place of board 0's state file, so the reset must end with status 1 and
    // leave these bytes as they are.
    m_folder.Write("state/board0.state", "precious\n");
    const SRun run = Run("reset 0");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("is not a Benchsim state file; it is left alone"));
    EXPECT_EQ(TempDir::Read(m_folder.File("state/board0.state")), "precious\n");
}

struct SMisuse {
    const char* what;
    const char* arguments;
    int status;
    const char* says;
};

// Adds WithParamInterface and not TestWithParam, which would bring in a second ::testing::Test
// base beside the one from BenchsimTool.
class BenchsimToolMisuse : public BenchsimTool, public ::testing::WithParamInterface<SMisuse> {};

TEST_P(BenchsimToolMisuse, AnswersWithStatusAndReason) {
    const SRun run = Run(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status) << run.out;
    EXPECT_THAT(run.out, HasSubstr(GetParam().says));
}

// Misuse of the command line ends with 2, and a request for help with 0. The boards are numbered 0
// and 1, so "unplug 2" is the first index beyond the bench.
INSTANTIATE_TEST_SUITE_P(
    Benchsim, BenchsimToolMisuse,
    ::testing::Values(SMisuse{"no command", "", 2, "A subcommand is required"},
                      SMisuse{"an unknown command", "plug 0", 2, "Run with --help"},
                      SMisuse{"no board index", "reset", 2, "board is required"},
                      SMisuse{"a board beyond the bench", "unplug 2", 2, "there is no board 2"},
                      SMisuse{"help", "--help", 0, "Subcommands:"}),
    CaseName());

TEST_F(BenchsimTool, AMissingSettingsFileIsSaid) {
    // The file goes after SetUp wrote it, so the command line is well formed but names nothing.
    // That gives status 1, unlike the 2 of a misused command line.
    std::filesystem::remove(m_folder.File("Benchsim.ini"));
    const SRun run = Run("list");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.out, HasSubstr("there is no settings file " + m_folder.File("Benchsim.ini")));
}

}  // namespace
