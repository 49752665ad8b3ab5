// What a chip model sees of its board: I2C as bytes on the wire, supply,
// pins, single-wire patterns and customized commands. The echo chip writes
// down every event; the board is the bench's own, built in this program.
#include <gtest/gtest.h>

#include "benchsim/BenchBoard.h"
#include "benchsim/chips/ChipRegistry.h"
#include "tests/benchsim/BenchTestSupport.h"
#include "tests/benchsim/EchoChip.h"
#include "tests/support/CaseName.h"

namespace {

using benchsim::EchoEvents;
using Events = std::vector<std::string>;

// Connects a board directly through CBenchBoard, without Hublane, and compares the events its echo
// chip records with those a call should cause. Open writes the settings and connects; Take hands
// over the events so far and empties the list, so a test calls it just before the step it
// examines. The list belongs to the process and not to the board, which is why Open clears it
// first. The module pointers come from m_board and are fetched anew with each Open.
class ChipModel : public BenchTest {
protected:
    void Open(const std::string& keys) {
        EchoEvents().clear();  // what an earlier test in this process left
        // The keys land at the end of the [Board0] section, so callers pass plain "Key=value"
        // lines.
        WriteBench("[Board0]\nChip=echo\nTrace=trace.txt\nState=state.bin\n" + keys);
        std::string error;
        // The settings are found through BENCHSIM_CONFIG, which WriteBench sets, so it has to run
        // first.
        m_board = benchsim::CBenchBoard::Connect(benchsim::ReadBenchConfig(""), 0, error);
        ASSERT_NE(m_board, nullptr) << error;
        m_i2c = m_board->GetI2CModule();
        m_gpio = m_board->GetGPIOModule();
    }
    Events Take() { return std::exchange(EchoEvents(), {}); }

    std::unique_ptr<benchsim::CBenchBoard> m_board;
    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
};

struct SWireCase {
    const char* what;
    bool read;
    // In a read case the data bytes only set the length: three zeros ask for three bytes, which
    // the chip records as R3.
    __I2CTRANSACTION transfer;
    int result;
    std::vector<std::string> events;
};

class ChipModelWire : public ChipModel, public ::testing::WithParamInterface<SWireCase> {};

TEST_P(ChipModelWire, SeesTheTransferAsOnTheWire) {
    // With this key the last case's write of 10 01 02 03 04 stops at 03: the chip refuses it, 04
    // never goes out and the call returns KV_BB_DATA_NACK. The other cases run into no refused
    // byte.
    Open("RefuseByte=3\n");
    // Drops the events of connecting, such as the attach, so that only the transfer's own remain.
    Take();
    // A copy, because the parameter is const and the calls take a pointer they may write through.
    __I2CTRANSACTION t = GetParam().transfer;
    EXPECT_EQ(GetParam().read ? m_i2c->I2CHLRead(0, &t) : m_i2c->I2CHLWrite(0, &t), GetParam().result);
    EXPECT_EQ(Take(), GetParam().events);
}

// A read with a register first writes the register number and then starts again without a stop
// between: S2aW, 05, S2aR, R3, P. Without a register the write part falls away. A transfer that is
// refused, at the address or at a byte, still ends with a stop.
INSTANTIATE_TEST_SUITE_P(
    Benchsim, ChipModelWire,
    ::testing::Values(
        SWireCase{"write with a two byte register", false, Transfer(0x2A, 2, 0x4012, {0x01}), 0,
                  {"S2aW", "40", "12", "01", "P"}},
        SWireCase{"write without register", false, Transfer(0x2A, 0, 0, {0x38, 0x80}), 0,
                  {"S2aW", "38", "80", "P"}},
        SWireCase{"address probe", false, Transfer(0x2A, 0, 0, {}), 0, {"S2aW", "P"}},
        SWireCase{"read with register", true, Transfer(0x2A, 1, 0x05, {0, 0, 0}), 0,
                  {"S2aW", "05", "S2aR", "R3", "P"}},
        SWireCase{"read without register", true, Transfer(0x2A, 0, 0, {0, 0}), 0, {"S2aR", "R2", "P"}},
        SWireCase{"another address", false, Transfer(0x2B, 1, 0x05, {1}), KV_BB_ADDRESS_NACK,
                  {"S2bW nack", "P"}},
        SWireCase{"a refused byte ends the write", false, Transfer(0x2A, 1, 0x10, {1, 2, 3, 4}),
                  KV_BB_DATA_NACK, {"S2aW", "10", "01", "02", "03 nack", "P"}}),
    CaseName());

TEST_F(ChipModel, ShorthandsPutTheSameBytesOnTheWire) {
    Open("");
    Take();
    ASSERT_EQ(m_i2c->I2CPutByteData(0, 0x2A, 0x38, 0x80), KV_BB_SUCCESS);
    const Events shorthand = Take();
    // Register 0x38 with value 0x80 and two data bytes without a register are the same two bytes
    // to the chip.
    __I2CTRANSACTION raw = Transfer(0x2A, 0, 0, {0x38, 0x80});
    ASSERT_EQ(m_i2c->I2CHLWrite(0, &raw), KV_BB_SUCCESS);
    EXPECT_EQ(Take(), shorthand);
    // Words travel high byte first, so 0x1234 is 12 and then 34. The reads below join the bytes
    // the same way: A0 and A1 make 0xA0A1.
    ASSERT_EQ(m_i2c->I2CPutWordData(0, 0x2A, 0x20, 0x1234), KV_BB_SUCCESS);
    EXPECT_EQ(Take(), (Events{"S2aW", "20", "12", "34", "P"}));
    EXPECT_EQ(m_i2c->I2CGetWordData(0, 0x2A, 0x20), 0xA0A1);
    EXPECT_EQ(m_i2c->I2CGetByte(0, 0x2A), 0xA0);
}

TEST_F(ChipModel, SupplyComesFromItsPinAndAnUnpoweredChipSeesNothing) {
    Open("PowerPin=33\n");
    EXPECT_EQ(Take(), (Events{"attach ee", "power off"}));
    // The caller gets the same result as for a wrong address, but the chip records nothing, where
    // a powered one would note a nacked start.
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x2A, 0), KV_BB_ADDRESS_NACK);
    EXPECT_EQ(Take(), Events{});
    // Supply needs the pin both high and driven. The level comes first and changes nothing, the
    // direction then switches the chip on, and a low level on the driven pin switches it off at
    // once.
    ASSERT_EQ(m_gpio->GPIOSetLevel(33, 1), KV_BB_SUCCESS);
    EXPECT_EQ(Take(), Events{}) << "a latched level is no supply until the pin is driven";
    ASSERT_EQ(m_gpio->GPIOSetDirection(33, 1), KV_BB_SUCCESS);
    EXPECT_EQ(Take(), Events{"power on"});
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x2A, 0), 0xA0);
    EXPECT_EQ(Take(), (Events{"S2aW", "00", "S2aR", "R1", "P"}));
    ASSERT_EQ(m_gpio->GPIOSetLevel(33, 0), KV_BB_SUCCESS);
    EXPECT_EQ(Take(), Events{"power off"});
}

TEST_F(ChipModel, CommandsCarryDataBothWays) {
    Open("");
    auto* commands =
        dynamic_cast<IKVExtCustomizedCommandModule*>(m_board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(commands->GetSupportedCommandCount(), 2);
    unsigned code = 0;
    ASSERT_EQ(commands->GetSupportedCommand(1, &code), KV_BB_SUCCESS);
    EXPECT_EQ(code, 5u);
    Take();

    // The first data byte, 3, asks for three bytes. The answer 1, 2, 3 overwrites the start of the
    // data and the fourth byte stays 0 as sent. The trace shows just the three answered bytes.
    __SKVCustomizedCommand read{6, 4, {3, 0, 0, 0}};
    ASSERT_EQ(commands->ExecuteCommand(&read), KV_BB_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(read.data, read.data + 4), (std::vector<uint8_t>{1, 2, 3, 0}));
    EXPECT_EQ(read.length, 4u) << "the length is left as sent";
    EXPECT_EQ(Lines("trace.txt").back(), "CMD code=6 len=4 data=03000000 => 0 data=010203");

    __SKVCustomizedCommand unknown{9, 1, {0}};
    EXPECT_EQ(commands->ExecuteCommand(&unknown), KV_BB_NOT_IMPLEMENTED);
    // No Take ran since the first command, so its event is still in the list and must be alone
    // there.
    EXPECT_EQ(Take(), Events{"CMD 6 4"}) << "the chip never sees an unknown code";
}

TEST_F(ChipModel, CommandsNeedTheChipsSupply) {
    Open("PowerPin=33\n");
    auto* commands =
        dynamic_cast<IKVExtCustomizedCommandModule*>(m_board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
    Take();
    __SKVCustomizedCommand read{6, 1, {3}};
    // Code 6 is one the chip knows, so the refusal here comes from the missing supply.
    EXPECT_EQ(commands->ExecuteCommand(&read), KV_BB_ADDRESS_NACK);
    EXPECT_EQ(Take(), Events{});
}

TEST_F(ChipModel, SingleWirePatternsArriveWithTimingAndPins) {
    Open("");
    auto* wire = dynamic_cast<IKVExtGSOWModule*>(m_board->GetExtendedModule(KV_EXT_GSOW_MODULE));
    ASSERT_NE(wire, nullptr);
    // Timing, mode and pin direction are set before the send because the chip's event reports them
    // along with the pattern.
    ASSERT_EQ(wire->GSOWConfigure(4411, 2), KV_BB_SUCCESS);
    ASSERT_EQ(m_gpio->GPIOSetDirection(32, 1), KV_BB_SUCCESS);
    Take();
    // The count is in 32-bit words: one word carries four bytes.
    uint8_t pattern[KV_GSOW_PATTERN_BUFFER_SIZE] = {1, 0, 0x12, 0x34, 0x56, 0x78, 0x9A};
    // With a count of 1, 12 34 56 78 reach the chip and the 9a behind them does not.
    ASSERT_EQ(wire->GSOWSend(pattern, 0), KV_BB_SUCCESS);
    EXPECT_EQ(Take(), Events{"SW 4411 2 12345678 pin32 driven"});
    uint8_t answer[8] = {};
    // Two answer bytes wait after the send. Asking for one takes 5a; asking for eight then gives
    // the single byte left, and the return value tells how many came. With none left it is 0.
    ASSERT_EQ(wire->GSOWReceive(answer, 1), 1);
    EXPECT_EQ(answer[0], 0x5A);
    ASSERT_EQ(wire->GSOWReceive(answer, 8), 1);
    EXPECT_EQ(answer[0], 4);
    EXPECT_EQ(wire->GSOWReceive(answer, 8), 0);
}

TEST_F(ChipModel, StateIsFactoryFreshThenKept) {
    Open("");
    EXPECT_EQ(Take().front(), "attach ee");
    auto* commands =
        dynamic_cast<IKVExtCustomizedCommandModule*>(m_board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
    __SKVCustomizedCommand store{5, 2, {0x42, 0x43}};
    ASSERT_EQ(commands->ExecuteCommand(&store), KV_BB_SUCCESS);
    // The old board has to go before the next Open: assigning to m_board would destroy it only
    // after the new one had connected to the same state file.
    m_board.reset();
    Take();
    Open("");
    // Command 5 stored 42 43, and the attach event now shows 42 in place of the factory ee.
    EXPECT_EQ(Take().front(), "attach 42");
}

TEST(ChipRegistry, FindsModelsByTheirExactName) {
    ASSERT_NE(benchsim::FindChipModel("regmap256"), nullptr);
    EXPECT_STREQ(benchsim::FindChipModel("regmap256")->summary, "256-byte register map");
    EXPECT_EQ(benchsim::FindChipModel("RegMap256"), nullptr);
    EXPECT_EQ(benchsim::FindChipModel(""), nullptr);
    const std::vector<benchsim::SChipModelInfo> models = benchsim::ChipModels();
    // Starts at 1 to compare each name with the one before it; strictly less rules out duplicates
    // as well as a wrong order.
    for (size_t i = 1; i < models.size(); ++i)
        EXPECT_LT(std::string(models[i - 1].name), std::string(models[i].name)) << "names are unique and sorted";
}

}  // namespace
