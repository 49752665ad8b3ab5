// A board's device file: there while the board is plugged in, held by one
// connection at a time, and its removal unplugs the connected board the
// way a USB device node disappears.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/benchsim/BenchTestSupport.h"

namespace {

using ::testing::HasSubstr;

// Connects a simulated board whose device file lies in the test's folder, then deletes, replaces
// or prepares that file behind the bench's back. The effect is read from what later calls return,
// from the trace and from the bench's log. SetUp writes a plain bench; a test that needs wire
// timing or a state file writes its own settings over it before connecting. The file's content
// tells who holds the board, so the tests compare it as well as its existence.
class DeviceRemoval : public BenchTest {
protected:
    void SetUp() override {
        WriteBench("[Board0]\nChip=regmap256\nTrace=trace.txt\nDevice=devices/bench0\n");
        m_device = m_folder.File("devices/bench0");
    }
    std::string m_device;
};

TEST_F(DeviceRemoval, RemovingTheFileUnplugsTheConnectedBoard) {
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr) << BenchLog();
    IKVI2CModule* i2c = board->GetI2CModule();
    // The file holds the process number of the holder, here this test program itself, because the
    // bench runs inside it.
    EXPECT_EQ(TempDir::Read(m_device), std::to_string(getpid()) + "\n");
    EXPECT_EQ(i2c->I2CPutByteData(0, 0x50, 0, 7), KV_BB_SUCCESS);

    ASSERT_EQ(unlink(m_device.c_str()), 0);
    // The transfer itself notices the missing file and fails; no earlier call has to discover it.
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x50, 0), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(board->GetI2CModule(), nullptr);
    // One line precedes the calls, the write is the second, so the unplug is the third and comes
    // ahead of the failed read.
    EXPECT_EQ(Lines("trace.txt").at(2), "UNPLUG reason=removed => 0");
    Disconnect(board);
    EXPECT_FALSE(std::filesystem::exists(m_device));
}

// Under wire time the file is looked at once per few milliseconds of the
// clock, not at every transfer: the removal counts from a call soon after.
TEST_F(DeviceRemoval, UnderWireTimingTheRemovalCountsWithinMilliseconds) {
    WriteBench("[Board0]\nChip=regmap256\nTrace=trace.txt\nDevice=devices/bench0\n", 1, "Timing=wire\n");
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr) << BenchLog();
    IKVI2CModule* i2c = board->GetI2CModule();
    EXPECT_EQ(i2c->I2CPutByteData(0, 0x50, 0, 7), KV_BB_SUCCESS);
    ASSERT_EQ(unlink(m_device.c_str()), 0);
    const auto start = std::chrono::steady_clock::now();
    int result = KV_BB_SUCCESS;
    // Writes until one fails. The limit of one second turns a removal that goes unnoticed into a
    // failed check instead of an endless loop.
    while (result == KV_BB_SUCCESS && std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
        result = i2c->I2CPutByteData(0, 0x50, 0, 7);
    EXPECT_EQ(result, KV_BB_DEVICE_NOT_RUNNING);
    // How many writes succeed before the file is looked at again varies, so the line's position in
    // the trace is not fixed.
    EXPECT_THAT(Lines("trace.txt"), ::testing::Contains("UNPLUG reason=removed => 0"));
    Disconnect(board);
}

TEST_F(DeviceRemoval, ABoardIsConnectedOnceAtATime) {
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(Connect(), nullptr);
    const std::string reason = "board 0 not connected: it is held by process " + std::to_string(getpid());
    EXPECT_THAT(BenchLog(), HasSubstr(reason));
    EXPECT_EQ(m_hublane.LastError(), reason) << "the reason reaches Hublane's caller";
    Disconnect(board);
    EXPECT_TRUE(std::filesystem::exists(m_device)) << "disconnecting leaves the board plugged in";
    // The file left by the first connection must not count as a holder once that connection has
    // ended.
    board = Connect();
    ASSERT_NE(board, nullptr) << BenchLog();
    Disconnect(board);
}

TEST_F(DeviceRemoval, ABoardForgottenAfterAnIdleUnplugConnectsAgain) {
    // The state file is what carries the 7 over to the second connection; without one, each
    // connection starts with a fresh chip.
    WriteBench("[Board0]\nChip=regmap256\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n");
    IKVBridgeBoard* forgotten = Connect();
    ASSERT_NE(forgotten, nullptr) << BenchLog();
    ASSERT_EQ(forgotten->GetI2CModule()->I2CPutByteData(0, 0x50, 0, 7), KV_BB_SUCCESS);
    // Unplugged while nobody calls it; its holder forgets it without releasing it.
    ASSERT_EQ(unlink(m_device.c_str()), 0);
    // This connect finds the device file gone and treats the old connection as unplugged. The old
    // one also has to let go of the state file, which would otherwise be refused as in use.
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr) << BenchLog();
    EXPECT_STREQ(m_hublane.LastError(), "");
    EXPECT_EQ(board->GetI2CModule()->I2CGetByteData(0, 0x50, 0), 7) << "the same chip, its state kept";
    EXPECT_EQ(forgotten->GetI2CModule(), nullptr);
    EXPECT_THAT(Lines("trace.txt"), ::testing::Contains("UNPLUG reason=removed => 0"));
    Disconnect(board);
    // The forgotten board is still a valid object after being replaced, and its holder can release
    // it late, even after the newer board.
    Disconnect(forgotten);
}

TEST_F(DeviceRemoval, ANewDeviceFileOfAnotherConnectionIsLeftAlone) {
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(unlink(m_device.c_str()), 0);
    std::ofstream(m_device) << "12345\n";  // the board plugged in again elsewhere
    // A file exists at the path again, but it is not the one this connection made, so the board
    // still counts as removed.
    EXPECT_EQ(board->GetI2CModule(), nullptr);
    Disconnect(board);
    // Disconnecting must neither delete nor rewrite a file that now belongs to someone else.
    EXPECT_EQ(TempDir::Read(m_device), "12345\n");
}

TEST_F(DeviceRemoval, AFileThatIsNoDeviceFileIsNeverTouched) {
    m_folder.Write("devices/bench0", "my notes\n");
    EXPECT_EQ(Connect(), nullptr);
    EXPECT_THAT(BenchLog(), HasSubstr("names a file that is not a Benchsim device file; it is left alone"));
    EXPECT_EQ(TempDir::Read(m_device), "my notes\n");
}

}  // namespace
