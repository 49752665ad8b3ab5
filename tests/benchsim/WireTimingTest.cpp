// What each call costs on the wire, as the trace's time stamps show it, and
// Timing=wire, under which the calls take that time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct SCostCase {
    const char* what;
    int board;
    std::function<void(IKVBridgeBoard*)> call;  // the last call's line is the one looked at
    const char* line;
    const char* wire;  // seconds
    friend void PrintTo(const SCostCase& c, std::ostream* os) { *os << c.what; }
};

class WireCost : public BenchTest, public ::testing::WithParamInterface<SCostCase> {};

__I2CTRANSACTION Put(unsigned alen, unsigned reg, std::vector<uint8_t> data, unsigned char slave = 0x40) {
    return Transfer(slave, alen, reg, std::move(data));
}

TEST_P(WireCost, EachLineCarriesItsWireTime) {
    // Board 0: a register map at 0x40; board 1: a 4631 for the customized
    // commands, ready at once after power-up.
    WriteBench("[Board0]\nChip=regmap256\nAddress=0x40\nTrace=trace0.txt\n"
               "[Board1]\nChip=4631-online\nStartupMs=0\nTrace=trace1.txt\n",
               2, "TraceTime=1\nGpioEdgeUs=25\n");
    IKVBridgeBoard* board = Connect(GetParam().board);
    ASSERT_NE(board, nullptr) << BenchLog();
    GetParam().call(board);
    Disconnect(board);
    const std::vector<std::string> lines = Lines("trace" + std::to_string(GetParam().board) + ".txt");
    ASSERT_GE(lines.size(), 3u);
    const STraceStamp stamp = TraceStampOf(lines[lines.size() - 2]);  // the last before DISCONNECT
    EXPECT_EQ(stamp.line, GetParam().line);
    EXPECT_EQ(stamp.wireText, GetParam().wire) << lines[lines.size() - 2];
    for (const std::string& line : lines) EXPECT_GE(TraceStampOf(line).at, 0) << "no time stamp: " << line;
}

I2CTRANSACTION_PACK Pack(int read, __I2CTRANSACTION t) {
    I2CTRANSACTION_PACK pack{};
    pack.direction = read;
    pack.transaction = t;
    return pack;
}

IKVExtCustomizedCommandModule* Commands(IKVBridgeBoard* board) {
    return dynamic_cast<IKVExtCustomizedCommandModule*>(board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
}

int Command(IKVBridgeBoard* board, uint32_t code, std::vector<uint8_t> data) {
    __SKVCustomizedCommand command{};
    command.code = code;
    command.length = static_cast<uint32_t>(data.size());
    std::copy(data.begin(), data.end(), command.data);
    return Commands(board)->ExecuteCommand(&command);
}

// The 4631 at its update address, so that its commands are carried out.
void IntoUpdateMode(IKVBridgeBoard* board) {
    auto t = Put(1, 0xF7, {0x4C, 0x49, 0x56, 0x45}, 0x11);
    ASSERT_EQ(board->GetI2CModule()->I2CHLWrite(0, &t), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Benchsim, WireCost,
    ::testing::Values(
        // start + address 10, register 9, two data bytes 18, stop 1: 38 bits at 100 kHz.
        SCostCase{"a register write", 0, [](IKVBridgeBoard* b) { auto t = Put(1, 0x20, {0, 4}); b->GetI2CModule()->I2CHLWrite(0, &t); },
                  "I2CW bus=0 slave=0x40 alen=1 reg=0x20 len=2 data=0004 => 0", "0.000380"},
        // ... and a repeated start with the address before the two bytes read: 48 bits.
        SCostCase{"a register read", 0, [](IKVBridgeBoard* b) { auto t = Put(1, 0x20, {0, 0}); b->GetI2CModule()->I2CHLRead(0, &t); },
                  "I2CR bus=0 slave=0x40 alen=1 reg=0x20 len=2 => 0 data=0000", "0.000480"},
        SCostCase{"a read without register", 0, [](IKVBridgeBoard* b) { auto t = Put(0, 0, {0, 0, 0, 0}); b->GetI2CModule()->I2CHLRead(0, &t); },
                  "I2CR bus=0 slave=0x40 alen=0 reg=0x0 len=4 => 0 data=00000000", "0.000470"},
        SCostCase{"an address nobody acknowledges", 0,
                  [](IKVBridgeBoard* b) { auto t = Put(1, 0x20, {1, 2, 3}, 0x41); b->GetI2CModule()->I2CHLWrite(0, &t); },
                  "I2CW bus=0 slave=0x41 alen=1 reg=0x20 len=3 data=010203 => -7", "0.000110"},
        SCostCase{"the same write at 400 kHz", 0,
                  [](IKVBridgeBoard* b) {
                      ASSERT_EQ(b->GetI2CModule()->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 400), 0);
                      auto t = Put(1, 0x20, {0, 4});
                      b->GetI2CModule()->I2CHLWrite(0, &t);
                  },
                  "I2CW bus=0 slave=0x40 alen=1 reg=0x20 len=2 data=0004 => 0", "0.000095"},
        SCostCase{"an element of a multiple transfer", 0,
                  [](IKVBridgeBoard* b) {
                      I2CTRANSACTION_PACK packs[2] = {Pack(0, Put(1, 0x30, {0x5A})), Pack(1, Put(1, 0x30, {0}))};
                      b->GetI2CModule()->I2CMultiRw(0, packs, 2);
                  },
                  "I2CR bus=0 slave=0x40 alen=1 reg=0x30 len=1 => 0 data=5a", "0.000390"},
        // 128 addresses, each start, address and stop.
        SCostCase{"a bus scan", 0, [](IKVBridgeBoard* b) { __I2CSLAVEADDR map{}; b->GetI2CModule()->I2CScanSlaveDevice(0, &map); },
                  "I2CSCAN bus=0 => 0 present=0x40", "0.014080"},
        SCostCase{"a pin change", 0, [](IKVBridgeBoard* b) { b->GetGPIOModule()->GPIOSetDirection(33, 1); },
                  "GPIODIR pin=33 dir=1 => 0", "0.000025"},
        SCostCase{"a pin read", 0, [](IKVBridgeBoard* b) { int level; b->GetGPIOModule()->GPIOGetLevel(33, &level); },
                  "GPIOGET pin=33 => 0 level=0", "0.000000"},
        // 32 bits at 16,000 bits per second.
        SCostCase{"a single-wire pattern", 0,
                  [](IKVBridgeBoard* b) {
                      auto* wire = dynamic_cast<IKVExtGSOWModule*>(b->GetExtendedModule(KV_EXT_GSOW_MODULE));
                      ASSERT_EQ(wire->GSOWConfigure(16000, 2), 0);
                      uint8_t pattern[KV_GSOW_PATTERN_BUFFER_SIZE] = {1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
                      wire->GSOWSend(pattern, 0);
                  },
                  "GSOWSEND count=1 data=ffffffff => 0", "0.002000"},
        // start, address, code and two data bytes, stop: 38 bits, refused or not.
        SCostCase{"a command", 1, [](IKVBridgeBoard* b) { Command(b, 4, {0x00, 0x10}); },
                  "CMD code=4 len=2 data=0010 => -17", "0.000380"},
        // 1 + 9 * (2 + 18) + 1 bits, and the flash's 15 us for each of the 16 bytes.
        SCostCase{"a firmware write", 1,
                  [](IKVBridgeBoard* b) {
                      IntoUpdateMode(b);
                      ASSERT_EQ(Command(b, 4, {0x00, 0x10}), 0);
                      std::vector<uint8_t> data = {0x00, 0x08};
                      data.resize(18, 0xA5);
                      Command(b, 5, data);
                  },
                  "CMD code=5 len=18 data=0008a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5 => 0", "0.002060"},
        // The request out (56 bits), then a repeated start, the address and 8 bytes back (82).
        SCostCase{"a read command", 1,
                  [](IKVBridgeBoard* b) {
                      IntoUpdateMode(b);
                      Command(b, 6, {0x00, 0x00, 0x00, 0x08});
                  },
                  "CMD code=6 len=4 data=00000008 => 0 data=ffffffffffffffff", "0.001380"}),
    CaseName());

class WireTiming : public BenchTest {
protected:
    // Board 0 of a bench whose [Main] adds `main`.
    IKVBridgeBoard* Open(const std::string& main) {
        WriteBench("[Board0]\nChip=regmap256\nAddress=0x40\nTrace=trace.txt\n", 1, main);
        return Connect();
    }
    // Twenty scans: 0.28 s on the wire at 100 kHz.
    static Clock::duration Scans(IKVBridgeBoard* board) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 20; ++i) {
            __I2CSLAVEADDR map{};
            EXPECT_EQ(board->GetI2CModule()->I2CScanSlaveDevice(0, &map), 0);
        }
        return Clock::now() - start;
    }
};

TEST_F(WireTiming, CallsTakeTheirWireTimeOneAfterTheOther) {
    IKVBridgeBoard* board = Open("Timing=wire\nTraceTime=1\n");
    ASSERT_NE(board, nullptr) << BenchLog();
    EXPECT_GE(Scans(board), 280ms);  // the first may start when the wire fell free, just before
    Disconnect(board);
    // Each call starts no sooner than the wire is free of the one before.
    const std::vector<std::string> lines = Lines("trace.txt");
    double free = 0;
    for (const std::string& line : lines) {
        const STraceStamp stamp = TraceStampOf(line);
        EXPECT_GE(stamp.at + 2e-6, free) << line;  // both rounded down to microseconds
        free = stamp.at + stamp.wire;
    }
    EXPECT_GE(free, 0.2816);
}

TEST_F(WireTiming, ShortTransfersTakeTheirWireTimeAndACallersWaitComesAfterIt) {
    IKVBridgeBoard* board = Open("Timing=wire\nTraceTime=1\n");
    ASSERT_NE(board, nullptr) << BenchLog();
    IKVI2CModule* i2c = board->GetI2CModule();
    const Clock::time_point start = Clock::now();
    // 40 register writes of 0.38 ms each, then a wait of the caller's own, then one more.
    for (int i = 0; i < 40; ++i) {
        auto t = Transfer(0x40, 1, 0x20, {0, static_cast<uint8_t>(i)});
        ASSERT_EQ(i2c->I2CHLWrite(0, &t), 0);
    }
    std::this_thread::sleep_for(3ms);
    auto last = Transfer(0x40, 1, 0x20, {0, 0});
    ASSERT_EQ(i2c->I2CHLWrite(0, &last), 0);
    Disconnect(board);
    EXPECT_GE(Clock::now() - start, 41 * 380us + 3ms) << "the disconnect waits out what is still on the wire";
    const std::vector<std::string> lines = Lines("trace.txt");
    ASSERT_EQ(lines.size(), 43u);  // CONNECT, 41 writes, DISCONNECT
    const STraceStamp fortieth = TraceStampOf(lines[40]), after = TraceStampOf(lines[41]);
    EXPECT_GE(after.at + 2e-6, fortieth.at + fortieth.wire + 0.003) << "the caller's wait began when the wire let it go";
}

TEST_F(WireTiming, TheTraceIsWrittenOnceTheBoardIsIdle) {
    IKVBridgeBoard* board = Open("Timing=wire\n");
    ASSERT_NE(board, nullptr) << BenchLog();
    auto t = Transfer(0x40, 1, 0x20, {0, 4});
    ASSERT_EQ(board->GetI2CModule()->I2CHLWrite(0, &t), 0);
    // The end of an operation: no disconnect, no further call.
    const Clock::time_point deadline = Clock::now() + 2s;
    while (Lines("trace.txt").size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_THAT(Lines("trace.txt"), ::testing::ElementsAre(::testing::StartsWith("CONNECT board=0"),
                                                           "I2CW bus=0 slave=0x40 alen=1 reg=0x20 len=2 data=0004 => 0"));
    Disconnect(board);
}

TEST_F(WireTiming, WithoutItTheBenchTakesNoTime) {
    IKVBridgeBoard* board = Open("Timing=none\n");
    ASSERT_NE(board, nullptr) << BenchLog();
    EXPECT_LT(Scans(board), 281600us);
    Disconnect(board);
    EXPECT_EQ(Lines("trace.txt")[1], "I2CSCAN bus=0 => 0 present=0x40") << "no time stamps unless asked for";
}

TEST_F(WireTiming, AnUnknownTimingKeepsTheBoardsFromConnecting) {
    EXPECT_EQ(Open("Timing=fast\n"), nullptr);
    EXPECT_THAT(BenchLog(), ::testing::HasSubstr("[Main] Timing=fast is neither none nor wire"));
    EXPECT_EQ(Open("GpioEdgeUs=-5\n"), nullptr);
    EXPECT_THAT(BenchLog(), ::testing::HasSubstr("[Main] GpioEdgeUs=-5 is not 0 to 1000000 microseconds"));
}

}  // namespace
