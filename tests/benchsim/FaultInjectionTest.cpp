// The fault keys: numbered transfers fail with the chosen code before they
// reach the chip, a board unplugs itself after a number of calls, and a
// malformed key keeps the board from connecting, with a log line.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::HasSubstr;

// Runs a register-map chip under fault settings and compares return codes, register contents,
// trace and log with what the settings ask for. The first table drives six writes and then six
// reads through one connection, so the reads show which writes reached the chip. The unplug test
// counts calls across modules and then connects again. The second table expects the connect itself
// to fail.
struct SFaultCase {
    const char* what;
    // Lines added to the board's section after the chip and trace keys; each has to end with a
    // line break.
    const char* keys;
    std::vector<int> writes;  // results of writing 0x10 + r to registers r = 0..5
    std::vector<int> reads;   // then what reading registers 0..5 answers
};

class FailingTransfers : public BenchTest, public ::testing::WithParamInterface<SFaultCase> {};

TEST_P(FailingTransfers, FailWithTheirCodeAndNeverReachTheChip) {
    WriteBench(std::string("[Board0]\nChip=regmap256\nTrace=trace.txt\n") + GetParam().keys);
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr) << BenchLog();
    IKVI2CModule* i2c = board->GetI2CModule();
    std::vector<int> writes, reads;
    // Goes on after a failure, because a failed transfer still takes a number. The order is fixed:
    // where both kinds count, the writes are transfers 1 to 6 and the reads 7 to 12.
    for (uint8_t reg = 0; reg < 6; ++reg) writes.push_back(i2c->I2CPutByteData(0, 0x50, reg, 0x10 + reg));
    // A read gives the register's value or a negative code. A register whose write failed still
    // holds the fresh chip's 0.
    for (uint8_t reg = 0; reg < 6; ++reg) reads.push_back(i2c->I2CGetByteData(0, 0x50, reg));
    EXPECT_EQ(writes, GetParam().writes);
    EXPECT_EQ(reads, GetParam().reads);
    Disconnect(board);
}

// Without FailCode a failing transfer answers -12. "1,3-4" hits registers 0, 2 and 3, since
// transfers count from 1 and registers from 0; "5-" has no end and takes registers 4 and 5. With
// FailTransfer=7 and no FailOn, the six writes use up the first six numbers, so the first read
// fails.
INSTANTIATE_TEST_SUITE_P(
    Benchsim, FailingTransfers,
    ::testing::Values(
        SFaultCase{"the second write", "FailTransfer=2\nFailCode=-8\nFailOn=I2CW\n", {0, -8, 0, 0, 0, 0},
                   {0x10, 0, 0x12, 0x13, 0x14, 0x15}},
        SFaultCase{"a list and a range", "FailTransfer=1,3-4\nFailOn=I2CW\n", {-12, 0, -12, -12, 0, 0},
                   {0, 0x11, 0, 0, 0x14, 0x15}},
        SFaultCase{"from the fifth on", "FailTransfer=5-\nFailCode=-14\nFailOn=I2CW\n", {0, 0, 0, 0, -14, -14},
                   {0x10, 0x11, 0x12, 0x13, 0, 0}},
        SFaultCase{"reads and writes count alike", "FailTransfer=7\n", {0, 0, 0, 0, 0, 0},
                   {-12, 0x11, 0x12, 0x13, 0x14, 0x15}},
        SFaultCase{"only reads", "FailTransfer=1-\nFailOn=I2CR\n", {0, 0, 0, 0, 0, 0},
                   {-12, -12, -12, -12, -12, -12}}),
    CaseName());

class Unplugging : public BenchTest {};

TEST_F(Unplugging, AfterItsCallsTheBoardIsGone) {
    // The three calls served below are a write, a GPIO call and a read: the count runs over the
    // whole board, not over each module.
    WriteBench("[Board0]\nChip=regmap256\nTrace=trace.txt\nDevice=board0.device\nUnplugAfter=3\n");
    IKVBridgeBoard* board = Connect();
    ASSERT_NE(board, nullptr) << BenchLog();
    IKVI2CModule* i2c = board->GetI2CModule();
    IKVGPIOModule* gpio = board->GetGPIOModule();
    EXPECT_EQ(i2c->I2CPutByteData(0, 0x50, 1, 1), KV_BB_SUCCESS);
    EXPECT_EQ(gpio->GPIOSetDirection(33, 1), KV_BB_SUCCESS);
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x50, 1), 1);
    EXPECT_TRUE(std::filesystem::exists(m_folder.File("board0.device")));

    EXPECT_EQ(i2c->I2CGetByteData(0, 0x50, 1), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_FALSE(std::filesystem::exists(m_folder.File("board0.device"))) << "the device went with the board";
    EXPECT_EQ(gpio->GPIOSetLevel(33, 1), KV_BB_DEVICE_NOT_RUNNING);
    // Calls that transfer nothing fail as well, through module pointers obtained before the
    // unplug.
    EXPECT_EQ(i2c->I2CGetBusCount(), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(board->GetI2CModule(), nullptr);
    EXPECT_EQ(board->GetGPIOModule(), nullptr);
    EXPECT_EQ(board->GetExtendedModule(KV_EXT_GSOW_MODULE), nullptr);
    unsigned required = 1, current = 0;
    EXPECT_EQ(board->FirmwareCheck(&required, &current), KV_BB_DEVICE_NOT_RUNNING);
    // The board's description stays readable after the unplug, unlike its modules.
    ASSERT_NE(board->GetBridgeboardInfo(), nullptr);
    EXPECT_EQ(board->GetBridgeboardInfo()->devicePath, m_folder.File("board0.device"));

    const std::vector<std::string> lines = Lines("trace.txt");
    // Stops the test before the fixed positions below could reach past the end of the trace.
    ASSERT_GE(lines.size(), 6u);
    // One line precedes the calls and the three served calls follow it, so the unplug has index 4.
    // The read that failed comes right after with -2, the number behind KV_BB_DEVICE_NOT_RUNNING.
    EXPECT_EQ(lines[4], "UNPLUG reason=fault => 0");
    EXPECT_EQ(lines[5], "I2CR bus=0 slave=0x50 alen=1 reg=0x1 len=1 => -2");
    EXPECT_THAT(BenchLog(), HasSubstr("board 0 unplugged (fault)"));
    Disconnect(board);

    // Connecting plugs it in again, with a fresh count.
    board = Connect();
    ASSERT_NE(board, nullptr) << BenchLog();
    EXPECT_TRUE(std::filesystem::exists(m_folder.File("board0.device")));
    // Register 1 held 1 before the unplug. It reads 0 now because no state file is set, so this
    // connection has a fresh chip.
    EXPECT_EQ(board->GetI2CModule()->I2CGetByteData(0, 0x50, 1), 0);
    Disconnect(board);
}

// Settings that must stop a connect, with the part of the log line that follows the common "board
// 0 not connected: ". The text may end early where the rest does not matter.
struct SMalformed {
    const char* what;
    const char* keys;
    const char* logged;
};

class MalformedKeys : public BenchTest, public ::testing::WithParamInterface<SMalformed> {};

TEST_P(MalformedKeys, KeepTheBoardFromConnecting) {
    WriteBench(std::string("[Board0]\n") + GetParam().keys);
    EXPECT_EQ(Connect(), nullptr);
    EXPECT_THAT(BenchLog(), HasSubstr(std::string("board 0 not connected: ") + GetParam().logged));
}

// The cases sit on the edges of the rules: transfers count from 1, a range must not run backwards,
// 0 is success and so no failure code, and a 7-bit address ends at 0x7F. The unknown chip's text
// stops before the list of known chips, which depends on what is registered in the program.
INSTANTIATE_TEST_SUITE_P(
    Benchsim, MalformedKeys,
    ::testing::Values(
        SMalformed{"a word", "FailTransfer=abc\n", "FailTransfer=abc: 'abc' is not N, N-M or N-"},
        SMalformed{"transfer zero", "FailTransfer=0\n", "FailTransfer=0: '0' is not N"},
        SMalformed{"a backward range", "FailTransfer=5-3\n", "FailTransfer=5-3: '5-3' is not N, N-M or N-"},
        SMalformed{"an unknown kind", "FailOn=I2CW,SPI\n", "FailOn=I2CW,SPI: 'SPI' is not one of"},
        SMalformed{"a program-file code", "FailCode=-50\n", "FailCode=-50 is not a board failure code (-1 to -29)"},
        SMalformed{"success as a fault", "FailCode=0\n", "FailCode=0 is not a board failure code"},
        SMalformed{"a negative unplug", "UnplugAfter=-2\n", "UnplugAfter=-2 must be 0 or more"},
        SMalformed{"an eight bit bystander", "Bystanders=0x10,0x80\n", "Bystanders=0x10,0x80 is not a list"},
        SMalformed{"an unknown chip", "Chip=4632\n", "Chip=4632 is not a chip this bench knows (it knows "},
        SMalformed{"the chip's own key", "Chip=regmap256\nAddressBytes=3\n",
                   "Chip=regmap256: AddressBytes=3 must be 1 or 2"}),
    CaseName());

}  // namespace
