// A chip's memory outlives the process that programmed it, also one killed
// before it disconnected; a damaged state file is refused with a log line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::HasSubstr;

// Programs sixteen registers in a child process and reads them back in the parent, so the state
// file is the only way for the bytes to get across. The child ends either by disconnecting or by
// killing itself while connected. The refusal tests stay in one process: one damages the closed
// file and expects the next connect to fail, the other drops the state file from the settings. The
// fixture's SetUp names the file, so all connections of a test share it.
const std::vector<uint8_t> kProgram = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67,
                                       0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76};

struct SEnding {
    const char* what;
    bool killed;
};

class StateFile : public BenchTest {
protected:
    void SetUp() override { WriteBench("[Board0]\nChip=regmap256\nState=state/board0.state\n"); }

    std::vector<uint8_t> ReadBack() {
        IKVBridgeBoard* board = Connect();
        EXPECT_NE(board, nullptr) << BenchLog();
        // Gives an empty result when there is no board, so the caller's comparison with the
        // program fails instead of the test crashing.
        if (!board) return {};
        __I2CTRANSACTION t = Transfer(0x50, 1, 0x10, std::vector<uint8_t>(kProgram.size()));
        EXPECT_EQ(board->GetI2CModule()->I2CHLRead(0, &t), KV_BB_SUCCESS);
        // Releases the board before the result is compared, so a mismatch leaves nothing
        // connected.
        Disconnect(board);
        return Data(t);
    }
};

class StatePersistence : public StateFile, public ::testing::WithParamInterface<SEnding> {};

TEST_P(StatePersistence, SurvivesTheProgrammingProcess) {
    // The parent must not have connected before this point: the child would inherit a copy of the
    // connection, and the board and its state file would already be held.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        IKVBridgeBoard* board = Connect();
        // The child leaves by _exit, so it never returns into the test framework or runs the
        // fixture's cleanup on the parent's folder. The codes 3 and 4 tell a failed connect from a
        // failed write in the status printed by the parent.
        if (!board) _exit(3);
        __I2CTRANSACTION t = Transfer(0x50, 1, 0x10, kProgram);
        if (board->GetI2CModule()->I2CHLWrite(0, &t) != KV_BB_SUCCESS) _exit(4);
        // SIGKILL cannot be caught, so no cleanup runs. What the parent finds must have been in
        // the file when the write returned.
        if (GetParam().killed) raise(SIGKILL);
        Disconnect(board);
        _exit(0);
    }
    int status = 0;
    // The child has to be gone before the parent connects, or the board could still be held.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (GetParam().killed) {
        // Insists on the signal, so that a child which failed early with 3 or 4 does not pass for
        // a killed one.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(ReadBack(), kProgram);
}

INSTANTIATE_TEST_SUITE_P(Benchsim, StatePersistence,
                         ::testing::Values(SEnding{"disconnected", false}, SEnding{"killed while connected", true}),
                         CaseName());

class StateRefusal : public StateFile {};

TEST_F(StateRefusal, ADamagedFileIsRefusedWithALogLine) {
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr);
    // This connection serves only to create the file; it has to be closed before the file is
    // edited.
    Disconnect(board);
    const std::string path = m_folder.File("state/board0.state");
    std::string content = TempDir::Read(path);
    // Flips one bit of memory byte 0x20, which lies behind the 128-byte header. The length and the
    // header stay right, so only the memory's checksum can reveal it.
    content[128 + 0x20] ^= 0x01;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;

    EXPECT_EQ(Connect(), nullptr);
    EXPECT_THAT(BenchLog(), HasSubstr("board 0 not connected: the state file " + path +
                                      " is refused: its memory does not match its checksum (damaged); delete it, or "
                                      "run `benchsim reset 0`, for a chip fresh from the factory"));
    EXPECT_EQ(TempDir::Read(path), content) << "a refused file is not touched";
}

TEST_F(StateRefusal, WithoutAStateFileEveryConnectGivesAFreshChip) {
    // Replaces the settings from SetUp by ones without a State key.
    WriteBench("[Board0]\nChip=regmap256\n");
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(board->GetI2CModule()->I2CPutByteData(0, 0x50, 0x10, 0x99), KV_BB_SUCCESS);
    Disconnect(board);
    board = Connect();
    ASSERT_NE(board, nullptr);
    // The 0x99 went with the first connection; 0x00 is what the fresh chip holds.
    EXPECT_EQ(board->GetI2CModule()->I2CGetByteData(0, 0x50, 0x10), 0x00);
    Disconnect(board);
}

}  // namespace
