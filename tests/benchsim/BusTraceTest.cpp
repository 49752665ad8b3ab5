// The bus trace: one line per call, in order, exactly in the documented
// form, and in the file as soon as the call returns.
#include <gtest/gtest.h>

#include <functional>

#include "tests/benchsim/BenchTestSupport.h"

namespace {

// Drives one simulated board through its I2C, GPIO, single-wire and command modules and compares
// the whole trace file with the lines expected so far. The expected list grows step by step, so a
// line that is missing, extra, late or out of order fails at the step that caused it. SetUp
// connects the board, which writes the first trace line, and TearDown disconnects it if the test
// has not done so.
class BusTrace : public BenchTest {
protected:
    void SetUp() override {
        // The chip at 0x40 and the two bystanders are the addresses the scan has to report. 0x41
        // is none of them, so the read there ends with -7 and its trace line has no data.
        WriteBench("[Board0]\nChip=regmap256\nAddress=0x40\nTrace=trace.txt\nBystanders=0x11,0x22\n");
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
    }
    void TearDown() override {
        if (m_board) Disconnect(m_board);
    }

    // A test that disconnects the board for good sets this to null, or TearDown would disconnect
    // it a second time.
    IKVBridgeBoard* m_board = nullptr;
};

TEST_F(BusTrace, EveryCallIsOneLineInTheFileAtOnce) {
    IKVI2CModule* i2c = m_board->GetI2CModule();
    IKVGPIOModule* gpio = m_board->GetGPIOModule();
    auto* wire = dynamic_cast<IKVExtGSOWModule*>(m_board->GetExtendedModule(KV_EXT_GSOW_MODULE));
    auto* commands =
        dynamic_cast<IKVExtCustomizedCommandModule*>(m_board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
    ASSERT_TRUE(i2c && gpio && wire && commands);

    // A step with a null call holds one more line from the call before it: I2CMultiRw writes a
    // line for the pack and then one for each transfer in it.
    struct SStep {
        std::function<void()> call;
        const char* line;
    };
    // The order matters, as steps build on each other: the first writes 00 04 at register 0x20,
    // the lone byte 20 moves the chip's register pointer back there, and the read without a
    // register starts from it and gets 00 04 00 00.
    const std::vector<SStep> steps = {
        {[&] { auto t = Transfer(0x40, 1, 0x20, {0x00, 0x04}); i2c->I2CHLWrite(0, &t); },
         "I2CW bus=0 slave=0x40 alen=1 reg=0x20 len=2 data=0004 => 0"},
        {[&] { i2c->I2CPutByte(0, 0x40, 0x20); }, "I2CW bus=0 slave=0x40 alen=0 reg=0x0 len=1 data=20 => 0"},
        {[&] { auto t = Transfer(0x40, 0, 0, std::vector<uint8_t>(4)); i2c->I2CHLRead(0, &t); },
         "I2CR bus=0 slave=0x40 alen=0 reg=0x0 len=4 => 0 data=00040000"},
        {[&] { auto t = Transfer(0x41, 2, 0x4000, {0xAB}); i2c->I2CHLRead(0, &t); },
         "I2CR bus=0 slave=0x41 alen=2 reg=0x4000 len=1 => -7"},
        {[&] { i2c->I2CPutWordData(0, 0x40, 0x10, 0x1234); }, "I2CW bus=0 slave=0x40 alen=1 reg=0x10 len=2 data=1234 => 0"},
        {[&] { i2c->I2CGetWordData(0, 0x40, 0x10); }, "I2CR bus=0 slave=0x40 alen=1 reg=0x10 len=2 => 0 data=1234"},
        {[&] { i2c->I2CPutByte(0, 0x00, 0x0E); }, "I2CW bus=0 slave=0x00 alen=0 reg=0x0 len=1 data=0e => -7"},
        {[&] {
             // The packs start zeroed, so pack 0 keeps direction 0 and writes 5a to register 0x30;
             // pack 1 with direction 1 reads it back.
             I2CTRANSACTION_PACK packs[2] = {};
             packs[0].transaction = Transfer(0x40, 1, 0x30, {0x5A});
             packs[1].direction = 1;
             packs[1].transaction = Transfer(0x40, 1, 0x30, {0});
             i2c->I2CMultiRw(0, packs, 2);
         },
         "I2CMULTI bus=0 count=2 => 0"},
        {nullptr, "I2CW bus=0 slave=0x40 alen=1 reg=0x30 len=1 data=5a => 0"},
        {nullptr, "I2CR bus=0 slave=0x40 alen=1 reg=0x30 len=1 => 0 data=5a"},
        {[&] { gpio->GPIOSetDirection(33, 1); }, "GPIODIR pin=33 dir=1 => 0"},
        {[&] { gpio->GPIOSetLevel(33, 1); }, "GPIOSET pin=33 level=1 => 0"},
        {[&] { int level; gpio->GPIOGetLevel(33, &level); }, "GPIOGET pin=33 => 0 level=1"},
        {[&] { gpio->GPIOSetLevel(99, 1); }, "GPIOSET pin=99 level=1 => -15"},
        {[&] { wire->GSOWConfigure(16000, 2); }, "GSOWCFG value=16000 mode=2 => 0"},
        {[&] {
             // The first two bytes are the count, here 2 words of four bytes. Eight data bytes are
             // therefore traced: the five given here and three zeros from the rest of the buffer.
             uint8_t pattern[KV_GSOW_PATTERN_BUFFER_SIZE] = {2, 0, 0xDE, 0xAD, 0xBE, 0xEF, 0x01};
             wire->GSOWSend(pattern, 0);
         },
         "GSOWSEND count=2 data=deadbeef01000000 => 0"},
        {[&] { int value, mode; wire->GSOWGetConfiguration(&value, &mode); }, "GSOWGETCFG => 0 value=16000 mode=2"},
        {[&] {
             __SKVCustomizedCommand command{5, 4, {0x00, 0x08, 0x12, 0x34}};
             commands->ExecuteCommand(&command);
         },
         "CMD code=5 len=4 data=00081234 => -9"},
        {[&] { i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 100); }, "I2CFREQ bus=0 kind=1 khz=100 => 0"},
        {[&] { __I2CSLAVEADDR map; i2c->I2CScanSlaveDevice(0, &map); }, "I2CSCAN bus=0 => 0 present=0x11,0x22,0x40"},
    };

    std::vector<std::string> expected = {"CONNECT board=0 chip=regmap256 => 0"};
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].call) steps[i].call();
        expected.push_back(steps[i].line);
        // A call's lines are in the file when it returns.
        if (i + 1 == steps.size() || steps[i + 1].call) {
            // The multi transfer is compared at its third line, since all three are written by one
            // call.
            ASSERT_EQ(Lines("trace.txt"), expected) << "step " << i;
        }
    }

    Disconnect(m_board);
    m_board = nullptr;
    EXPECT_EQ(Lines("trace.txt").back(), "DISCONNECT => 0");
}

TEST_F(BusTrace, SessionsAppendToTheSameFile) {
    Disconnect(m_board);
    m_board = Connect();
    ASSERT_NE(m_board, nullptr);
    // One line comes from the connect in SetUp, the other two from the disconnect and connect
    // above.
    const std::vector<std::string> lines = Lines("trace.txt");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "DISCONNECT => 0");
    EXPECT_EQ(lines[2], "CONNECT board=0 chip=regmap256 => 0");
}

}  // namespace
