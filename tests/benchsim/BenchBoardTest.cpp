// A simulated board reached through the real libHublane.so and
// libBenchsim.so: its record, its modules and their answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

// Fixture for one simulated board with a 256-byte register map at 0x50, fed through pin 33. SetUp
// leaves that pin undriven, so the chip is without supply when a test begins, and a test that
// wants answers from it calls Supply(1) first. The I2C and GPIO pointers come from the board and
// are not released separately; disconnecting the board is the only cleanup.
class BenchBoard : public BenchTest {
protected:
    void SetUp() override {
        // The settings must be on disk before Connect. PowerPin has to name the pin that Supply
        // drives, and the relative Device path ends up under the test's own folder, as the
        // devicePath check below expects.
        WriteBench("[Board0]\nChip=regmap256\nAddress=0x50\nPowerPin=33\nDevice=dev/board0\n");
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
        m_i2c = m_board->GetI2CModule();
        m_gpio = m_board->GetGPIOModule();
        ASSERT_TRUE(m_i2c && m_gpio);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the board may still be
        // null here.
        if (m_board) Disconnect(m_board);
    }
    // Makes pin 33 an output and then sets its level. A failing ASSERT leaves only this helper:
    // the failure is recorded, but the calling test carries on.
    void Supply(int level) {
        ASSERT_EQ(m_gpio->GPIOSetDirection(33, 1), KV_BB_SUCCESS);
        ASSERT_EQ(m_gpio->GPIOSetLevel(33, level), KV_BB_SUCCESS);
    }

    IKVBridgeBoard* m_board = nullptr;
    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
};

TEST_F(BenchBoard, DescribesItselfAsTheSimulatedBench) {
    const BRIDGEDEVICEINFO* info = m_board->GetBridgeboardInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->vendor, "Korvane Technology Corporation");
    EXPECT_STREQ(info->boardName, "Simulated Bench");
    EXPECT_STREQ(info->libraryName, "Benchsim");
    EXPECT_STREQ(info->reserved, "");
    EXPECT_STREQ(info->versionText, "1.0.0");
    EXPECT_EQ(info->devicePath, m_folder.File("dev/board0"));
    EXPECT_TRUE(std::filesystem::exists(info->devicePath)) << "connecting plugs the board in";
    EXPECT_STREQ(info->description, "Korvane Simulated Bench, chip regmap256 (256-byte register map)");
    EXPECT_EQ(info->index, 0);
    // The comparison is for the whole value, so an additional flag bit would fail it as surely as
    // a missing one.
    EXPECT_EQ(info->flag, 1u | KV_BOARD_FLAG_SIMULATED) << "a simulated board says so";
    EXPECT_STREQ(m_hublane.Describe(0), ("Simulated Bench | " + m_folder.File("dev/board0") + " | Benchsim | Korvane Simulated Bench, chip regmap256 (256-byte register map) | SIMULATED").c_str());
    EXPECT_EQ(m_hublane.Count(), 1);
}

TEST_F(BenchBoard, AChipWithoutSupplyDoesNotAcknowledge) {
    __I2CSLAVEADDR map{};
    // Nothing has driven pin 33 yet. The call returns either the byte or a negative code in the
    // same int, which is why one comparison covers both outcomes.
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x50, 0), KV_BB_ADDRESS_NACK);
    // A scan that finds nobody still succeeds; absence shows only in the map.
    ASSERT_EQ(m_i2c->I2CScanSlaveDevice(0, &map), KV_BB_SUCCESS);
    EXPECT_FALSE(KVSlavePresent(map, 0x50));

    Supply(1);
    EXPECT_EQ(m_i2c->I2CPutByteData(0, 0x50, 7, 0x42), KV_BB_SUCCESS);
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x50, 7), 0x42);
    ASSERT_EQ(m_i2c->I2CScanSlaveDevice(0, &map), KV_BB_SUCCESS);
    // The map holds one bit per 7-bit address in 32-bit words: 0x50 is 80, so 80 / 32 = 2 picks
    // the word and 80 % 32 = 16 the bit. Comparing the whole word, and then the other three with
    // 0, proves that no other address answered.
    EXPECT_EQ(map.map[0x50 / 32], 1u << (0x50 % 32));
    EXPECT_EQ(map.map[0] | map.map[1] | map.map[3], 0u);

    // Releasing the supply pin is no supply either; the memory stays.
    ASSERT_EQ(m_gpio->GPIOSetDirection(33, 0), KV_BB_SUCCESS);
    // Only the direction changed; the level was last set to 1, yet an undriven pin does not feed
    // the chip.
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x50, 7), KV_BB_ADDRESS_NACK);
    Supply(1);
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x50, 7), 0x42);
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x51, 7), KV_BB_ADDRESS_NACK) << "no device at 0x51";
}

// One refused transfer and the code expected for it. The transfer is held by value, so
// nullTransfer is what makes the test pass a null pointer instead.
struct SRefusal {
    const char* what;
    int bus;
    __I2CTRANSACTION transfer;
    bool nullTransfer;
    int result;
};

class BenchTransferRefusals : public BenchBoard, public ::testing::WithParamInterface<SRefusal> {};

TEST_P(BenchTransferRefusals, AnswerTheirCode) {
    // With the chip powered, a refusal must come from the transfer itself; otherwise a missing
    // supply could also explain the address NACK expected for the absent slave.
    Supply(1);
    const SRefusal& c = GetParam();
    __I2CTRANSACTION t = c.transfer;
    EXPECT_EQ(m_i2c->I2CHLWrite(c.bus, c.nullTransfer ? nullptr : &t), c.result);
    // The write received a non-const pointer, so the read starts again from an unchanged copy.
    t = c.transfer;
    EXPECT_EQ(m_i2c->I2CHLRead(c.bus, c.nullTransfer ? nullptr : &t), c.result);
}

// Fields not set here stay zero, and the defaults describe the chip that is present, so each row
// below spoils just one thing.
__I2CTRANSACTION WithLength(uint8_t alen, uint16_t length, uint8_t slave = 0x50) {
    __I2CTRANSACTION t{};
    t.slaveAddr = slave;
    t.regAddrLen = alen;
    t.dataLen = length;
    return t;
}

// 0xA0 is 0x50 shifted left by one, the form that leaves room for the read/write bit; it is
// refused as a bad parameter, not reported as an absent slave. A length of 257 is one more than
// the 256 bytes of the register map.
INSTANTIATE_TEST_SUITE_P(
    Benchsim, BenchTransferRefusals,
    ::testing::Values(SRefusal{"no transfer", 0, {}, true, KV_BB_BAD_PARAMETER},
                      SRefusal{"an eight bit address", 0, WithLength(1, 1, 0xA0), false, KV_BB_BAD_PARAMETER},
                      SRefusal{"a second bus", 1, WithLength(1, 1), false, KV_BB_BUS_NOT_EXIST},
                      SRefusal{"five address bytes", 0, WithLength(5, 1), false, KV_BB_INVALID_LENGTH},
                      SRefusal{"more than the buffer", 0, WithLength(1, 257), false, KV_BB_INVALID_LENGTH},
                      SRefusal{"an absent slave", 0, WithLength(1, 1, 0x10), false, KV_BB_ADDRESS_NACK}),
    CaseName());

TEST_F(BenchBoard, ByteTransfersWithoutRegisterAddress) {
    Supply(1);
    // A raw write's first byte is the register address: 0x38 <- 0x80 either way.
    __I2CTRANSACTION raw = Transfer(0x50, 0, 0, {0x38, 0x80});
    ASSERT_EQ(m_i2c->I2CHLWrite(0, &raw), KV_BB_SUCCESS);
    EXPECT_EQ(m_i2c->I2CGetByteData(0, 0x50, 0x38), 0x80);
    // Writing a lone byte stores nothing here: it selects register 0x38, and the following read
    // without an address returns the 0x80 stored there.
    ASSERT_EQ(m_i2c->I2CPutByte(0, 0x50, 0x38), KV_BB_SUCCESS);
    EXPECT_EQ(m_i2c->I2CGetByte(0, 0x50), 0x80);
    EXPECT_EQ(m_i2c->I2CGetByte(0, 0x51), KV_BB_ADDRESS_NACK);
}

TEST_F(BenchBoard, FrequencyIs100Or400kHzOnBusZero) {
    unsigned long kinds = 0;
    unsigned maxKHz = 0;
    ASSERT_EQ(m_i2c->I2CGetFrqeuencyCapability(0, &kinds, &maxKHz), KV_BB_SUCCESS);
    // The capability is a bit mask indexed by frequency kind, so equality means that the kHz kind
    // is the only one offered.
    EXPECT_EQ(kinds, 1ul << KV_I2C_FREQUENCY_KHZ);
    EXPECT_EQ(maxKHz, 400u);
    EXPECT_EQ(m_i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 400), KV_BB_SUCCESS);
    // 250 lies below the reported maximum of 400 and is still refused, so the maximum alone does
    // not tell which values are accepted.
    EXPECT_EQ(m_i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 250), KV_BB_FREQUENCY_NOT_SUPPORTED);
    EXPECT_EQ(m_i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_PRESET, 1), KV_BB_FREQUENCY_NOT_SUPPORTED);
    EXPECT_EQ(m_i2c->I2CSetFrequency(1, KV_I2C_FREQUENCY_KHZ, 100), KV_BB_BUS_NOT_EXIST);
    __EKVI2CFrequency kind{};
    unsigned kHz = 0;
    ASSERT_EQ(m_i2c->I2CGetCurrentFrequency(0, &kind, &kHz), KV_BB_SUCCESS);
    EXPECT_EQ(kHz, 400u) << "a refused setting leaves the frequency";
    EXPECT_EQ(m_i2c->I2CGetCurrentFrequency(0, nullptr, &kHz), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_i2c->I2CGetBusCount(), 1);
}

TEST_F(BenchBoard, PinsAreReleasedOrDrivenAtTheirLatchedLevel) {
    EXPECT_EQ(m_gpio->GPIOGetPinCount(), 64);
    // Starting at -1, which is neither a direction nor a level, keeps an output that was never
    // written from passing as 0.
    int direction = -1, level = -1;
    ASSERT_EQ(m_gpio->GPIOGetDirection(34, &direction), KV_BB_SUCCESS);
    EXPECT_EQ(direction, 0);
    // A level set on a released pin waits in the latch.
    ASSERT_EQ(m_gpio->GPIOSetLevel(34, 1), KV_BB_SUCCESS);
    // Reading gives the pin's effective level, not the latch: 0 while released, then 1 once the
    // direction makes it an output.
    ASSERT_EQ(m_gpio->GPIOGetLevel(34, &level), KV_BB_SUCCESS);
    EXPECT_EQ(level, 0);
    ASSERT_EQ(m_gpio->GPIOSetDirection(34, 1), KV_BB_SUCCESS);
    ASSERT_EQ(m_gpio->GPIOGetLevel(34, &level), KV_BB_SUCCESS);
    EXPECT_EQ(level, 1);
    ASSERT_EQ(m_gpio->GPIOReleaseAll(), KV_BB_SUCCESS);
    ASSERT_EQ(m_gpio->GPIOGetDirection(34, &direction), KV_BB_SUCCESS);
    EXPECT_EQ(direction, 0);
    // Driving the pin again is what exposes the latch; while it is released, the level would read
    // 0 whether or not the latch had been cleared.
    ASSERT_EQ(m_gpio->GPIOSetDirection(34, 1), KV_BB_SUCCESS);
    ASSERT_EQ(m_gpio->GPIOGetLevel(34, &level), KV_BB_SUCCESS);
    EXPECT_EQ(level, 0) << "releasing all clears the latches";

    // The 64 pins are numbered 0 to 63, so 64 and -1 are the nearest numbers outside. The calls
    // after these use the valid pin 32, so that only the other argument can be at fault.
    EXPECT_EQ(m_gpio->GPIOSetDirection(64, 1), KV_BB_PIN_NOT_AVAILABLE);
    EXPECT_EQ(m_gpio->GPIOSetLevel(-1, 1), KV_BB_PIN_NOT_AVAILABLE);
    EXPECT_EQ(m_gpio->GPIOSetDirection(32, 2), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_gpio->GPIOSetLevel(32, -1), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_gpio->GPIOGetLevel(32, nullptr), KV_BB_BAD_PARAMETER);
}

TEST_F(BenchBoard, SingleWireNeedsAConfiguration) {
    auto* wire = dynamic_cast<IKVExtGSOWModule*>(m_board->GetExtendedModule(KV_EXT_GSOW_MODULE));
    ASSERT_NE(wire, nullptr);
    uint8_t pattern[KV_GSOW_PATTERN_BUFFER_SIZE] = {1, 0, 0xFF};
    // This has to precede GSOWConfigure, since the same pattern and arguments succeed once the
    // module is configured.
    EXPECT_EQ(wire->GSOWSend(pattern, 0), KV_BB_MODULE_NOT_AVAILABLE);
    ASSERT_EQ(wire->GSOWConfigure(16000, 2), KV_BB_SUCCESS);
    int value = 0, mode = 0;
    ASSERT_EQ(wire->GSOWGetConfiguration(&value, &mode), KV_BB_SUCCESS);
    EXPECT_EQ(value, 16000);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(wire->GSOWSend(pattern, 0), KV_BB_SUCCESS);
    EXPECT_EQ(wire->GSOWSend(pattern, 1), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(wire->GSOWSend(nullptr, 0), KV_BB_BAD_PARAMETER);
    // Overwriting only the first two bytes turns an accepted pattern into one of invalid length:
    // they carry the length, and 0xFF in both claims more than can be sent.
    pattern[0] = 0xFF;
    pattern[1] = 0xFF;
    EXPECT_EQ(wire->GSOWSend(pattern, 0), KV_BB_INVALID_LENGTH);
    EXPECT_EQ(wire->GSOWConfigure(0, 2), KV_BB_BAD_PARAMETER);
    uint8_t answer[4];
    EXPECT_EQ(wire->GSOWReceive(answer, sizeof answer), 0) << "the register map answers no pattern";
}

TEST_F(BenchBoard, CommandsAreTheChipsOwn) {
    auto* commands =
        dynamic_cast<IKVExtCustomizedCommandModule*>(m_board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(commands->GetSupportedCommandCount(), 0);
    unsigned code = 0;
    // With no supported commands, even index 0 is out of range.
    EXPECT_EQ(commands->GetSupportedCommand(0, &code), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(commands->GetMaxDataLength(), 258);
    __SKVCustomizedCommand command{5, 2, {0x00, 0x08}};
    EXPECT_EQ(commands->ExecuteCommand(&command), KV_BB_NOT_IMPLEMENTED);
    // Only the length changes, to one above the maximum of 258, and the answer changes with it:
    // the length is checked before the command code is found unsupported.
    command.length = 259;
    EXPECT_EQ(commands->ExecuteCommand(&command), KV_BB_INVALID_LENGTH);
    EXPECT_EQ(commands->ExecuteCommand(nullptr), KV_BB_BAD_PARAMETER);
}

TEST_F(BenchBoard, TheOtherModuleGettersAreEmpty) {
    EXPECT_EQ(m_board->GetSPIModule(), nullptr);
    EXPECT_EQ(m_board->GetUARTModule(), nullptr);
    EXPECT_EQ(m_board->GetComboCommandModule(), nullptr);
    EXPECT_EQ(m_board->GetExtendedModule(KV_EXT_ADB_CTRL_MODULE), nullptr);
    EXPECT_EQ(m_board->GetExtendedModule(KV_EXT_REGMAP_MODULE), nullptr);
    unsigned current = 0;
    // The null argument makes the call fail, but the current version is still filled in.
    EXPECT_EQ(m_board->FirmwareCheck(nullptr, &current), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(current, 257u);
}

TEST_F(BenchBoard, TheLibraryListsAndDescribesWithoutConnecting) {
    KVDynamicLibrary library;
    ASSERT_TRUE(library.Open(std::string(OMNIBURN_BIN_DIR) + "/libBenchsim.so")) << library.Error();
    EXPECT_EQ(library.Function<int (*)()>("GetBoardCount")(), 1);
    EXPECT_EQ(library.Function<int (*)()>("GetBridgeboardDllVer")(), 0x1000);
    EXPECT_EQ(library.Function<void* (*)()>("GetPrivateSymbol")(), nullptr);
    auto getInfo = library.Function<BRIDGEDEVICEINFO* (*)(int)>("GetBridgeInfo");
    auto release = library.Function<int (*)(BRIDGEDEVICEINFO*)>("ReleaseBridgeInfo");
    // The caller owns this record and gives it back through ReleaseBridgeInfo, which answers 1 for
    // a record and 0 for null. It must not be read after that, so the comparisons come first.
    BRIDGEDEVICEINFO* info = getInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info, m_board->GetBridgeboardInfo()) << "a new record for the caller";
    EXPECT_STREQ(info->devicePath, m_board->GetBridgeboardInfo()->devicePath);
    EXPECT_EQ(release(info), 1);
    EXPECT_EQ(release(nullptr), 0);
    // The only board has index 0; index 1 yields null both here and when connecting.
    EXPECT_EQ(getInfo(1), nullptr);
    EXPECT_EQ(library.Function<IKVBridgeBoard* (*)(int)>("ConnectBridgeBoard")(1), nullptr);
    EXPECT_EQ(library.Function<int (*)(IKVBridgeBoard*)>("DisconnectBridgeBoard")(nullptr), 0);
}

}  // namespace
