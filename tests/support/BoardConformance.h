/*
 * Drives a board purely through its interfaces, on I2C bus 0. The fixture connects a board for
 * each test and fetches its I2C module; SBoardUnderTest supplies what differs between boards, such
 * as addresses, firmware and optional features. Tests write to the memory slave and read back by a
 * different route where possible, and use the absent slave to provoke failures. They overwrite
 * registers of the memory slave and do not restore them, and the frequency test can leave the bus
 * at another speed.
 */
#pragma once
// The conformance suite every bridge-board implementation runs: the board
// root, its I2C module and the extended modules it offers, checked against
// the contract in shared/KVBridgeBoard.h. A test executable includes this
// header in one file and instantiates the suite with its boards:
//
//   INSTANTIATE_TEST_SUITE_P(MyBoards, BoardConformance,
//                            ::testing::Values(SBoardUnderTest{...}), CaseName());

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/KVBridgeBoard.h"
#include "tests/support/CaseName.h"

// Describes one board and what it can do. The optional features are stated here because the suite
// checks the refusal as strictly as the feature: a board lacking one must answer the agreed code.
struct SBoardUnderTest {
    const char* what;
    // A connected board; the deleter releases it through its owner.
    std::function<std::shared_ptr<IKVBridgeBoard>()> connect;
    unsigned char memorySlave;  // answers 1-byte-addressed registers 0x00..0x3F that keep what is written
    unsigned char absentSlave;  // no device answers there
    unsigned firmware;          // the value FirmwareCheck stores
    std::vector<std::string> extendedModules;  // the names GetExtendedModule answers
    bool frequencyControl;      // I2CSetFrequency works (else it answers KV_BB_NOT_IMPLEMENTED)
    unsigned fixedKHz = 0;      // without frequency control: the one frequency the bus runs at, if known
    // I2CPutByte and I2CGetByte (no register address): KV_BB_SUCCESS when
    // offered (the memory slave takes the byte as its register pointer),
    // else the code both answer.
    int plainBytes = KV_BB_SUCCESS;
};

inline void PrintTo(const SBoardUnderTest& board, std::ostream* out) { *out << board.what; }

class BoardConformance : public ::testing::TestWithParam<SBoardUnderTest> {
protected:
    // A fatal assertion in SetUp keeps GoogleTest from running the test body, so the tests use
    // m_board and m_i2c without checking them again.
    void SetUp() override {
        m_board = GetParam().connect();
        ASSERT_NE(m_board, nullptr) << "the board did not connect";
        m_i2c = m_board->GetI2CModule();
        ASSERT_NE(m_i2c, nullptr);
    }

    // Builds a transfer with a one-byte register address. The length comes from data, which must
    // fit the record's data array; for a read its contents are mere placeholders.
    __I2CTRANSACTION Transaction(unsigned char slave, unsigned reg, std::vector<uint8_t> data) const {
        __I2CTRANSACTION t{};
        t.slaveAddr = slave;
        t.regAddrLen = 1;
        t.regAddr = reg;
        t.dataLen = static_cast<uint16_t>(data.size());
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!data.empty()) std::memcpy(t.data, data.data(), data.size());
        return t;
    }

    // Keeps the board connected until the test ends. m_i2c is a plain pointer obtained from it and
    // is not released here.
    std::shared_ptr<IKVBridgeBoard> m_board;
    IKVI2CModule* m_i2c = nullptr;
};

TEST_P(BoardConformance, DescribesItself) {
    const BRIDGEDEVICEINFO* info = m_board->GetBridgeboardInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info, m_board->GetBridgeboardInfo()) << "the record belongs to the board";
    for (const char* text : {info->vendor, info->boardName, info->libraryName, info->versionText, info->devicePath})
        ASSERT_TRUE(text && *text);
    ASSERT_NE(info->reserved, nullptr);
    EXPECT_STREQ(info->reserved, "");
    EXPECT_GE(m_i2c->I2CGetBusCount(), 1);
}

TEST_P(BoardConformance, ByteDataRoundTrip) {
    const unsigned char slave = GetParam().memorySlave;
    // 0xFF has to come back as 255: sign extension on the way would make it -1, which reads as an
    // error code.
    for (unsigned char value : {0xA5, 0x00, 0xFF}) {
        ASSERT_EQ(m_i2c->I2CPutByteData(0, slave, 0x10, value), KV_BB_SUCCESS);
        EXPECT_EQ(m_i2c->I2CGetByteData(0, slave, 0x10), value);
    }
}

TEST_P(BoardConformance, WordsGoHighByteFirst) {
    const unsigned char slave = GetParam().memorySlave;
    ASSERT_EQ(m_i2c->I2CPutWordData(0, slave, 0x20, 0x1234), KV_BB_SUCCESS);
    EXPECT_EQ(m_i2c->I2CGetByteData(0, slave, 0x20), 0x12);
    EXPECT_EQ(m_i2c->I2CGetByteData(0, slave, 0x21), 0x34);
    // Checks the other direction with raw bytes. If put and get both swapped the bytes, a word
    // written and read back would still look right, so each is tested against single bytes.
    __I2CTRANSACTION t = Transaction(slave, 0x22, {0x12, 0x34});
    ASSERT_EQ(m_i2c->I2CHLWrite(0, &t), KV_BB_SUCCESS);
    EXPECT_EQ(m_i2c->I2CGetWordData(0, slave, 0x22), 0x1234);
}

TEST_P(BoardConformance, PlainBytesMoveTheRegisterPointer) {
    const unsigned char slave = GetParam().memorySlave;
    // Leaves 0x77 in register 0x18 and 0xE1 in 0x19, for the two pointer reads below.
    ASSERT_EQ(m_i2c->I2CPutWordData(0, slave, 0x18, 0x77E1), KV_BB_SUCCESS);
    if (GetParam().plainBytes != KV_BB_SUCCESS) {
        EXPECT_EQ(m_i2c->I2CPutByte(0, slave, 0x18), GetParam().plainBytes);
        EXPECT_EQ(m_i2c->I2CGetByte(0, slave), GetParam().plainBytes);
        return;
    }
    // The byte sent is a register address and not data, so the reads that follow start at 0x18.
    ASSERT_EQ(m_i2c->I2CPutByte(0, slave, 0x18), KV_BB_SUCCESS);
    EXPECT_EQ(m_i2c->I2CGetByte(0, slave), 0x77);
    EXPECT_EQ(m_i2c->I2CGetByte(0, slave), 0xE1) << "the pointer moves on with each byte read";
}

TEST_P(BoardConformance, FailuresAreCodesNotData) {
    const unsigned char absent = GetParam().absentSlave;
    // The one return value carries either a byte from 0 to 255 or a negative code, so a failure
    // has to stay below 0. The lower bound is -29 because -30 already belongs to the program-file
    // codes.
    const int byte = m_i2c->I2CGetByteData(0, absent, 0x10);
    EXPECT_LE(byte, -1);
    EXPECT_GE(byte, -29);
    const int word = m_i2c->I2CGetWordData(0, absent, 0x10);
    EXPECT_LE(word, -1);
    EXPECT_GE(word, -29);
    __I2CTRANSACTION t = Transaction(absent, 0x10, {1});
    EXPECT_LT(m_i2c->I2CHLWrite(0, &t), 0);
}

TEST_P(BoardConformance, HighLevelTransfersKeepEveryByte) {
    const unsigned char slave = GetParam().memorySlave;
    std::vector<uint8_t> data(32);
    // The values run from 0x80 to 0xDD (128 + 3 * 31 = 221) without repeating, so a lost, shifted
    // or doubled byte shows. All have the top bit set, which also exposes a sign or 7-bit error.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x80 + 3 * i);
    // 32 bytes from 0x08 end at register 0x27, inside the range the memory slave keeps.
    __I2CTRANSACTION write = Transaction(slave, 0x08, data);
    ASSERT_EQ(m_i2c->I2CHLWrite(0, &write), KV_BB_SUCCESS);
    __I2CTRANSACTION read = Transaction(slave, 0x08, std::vector<uint8_t>(data.size()));
    ASSERT_EQ(m_i2c->I2CHLRead(0, &read), KV_BB_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(read.data, read.data + data.size()), data);
}

// The middle element fails on purpose. The call as a whole still reports success, so callers have
// to look at each element's own result.
TEST_P(BoardConformance, MultiRwPerformsEveryElement) {
    const SBoardUnderTest& board = GetParam();
    I2CTRANSACTION_PACK packs[3] = {};
    packs[0].direction = 0;
    // Direction 0 writes and 1 reads, so the last element reads back what this one stored.
    packs[0].transaction = Transaction(board.memorySlave, 0x30, {0x5A});
    packs[1].direction = 1;
    packs[1].transaction = Transaction(board.absentSlave, 0x30, {0});
    packs[2].direction = 1;
    packs[2].transaction = Transaction(board.memorySlave, 0x30, {0});
    // A positive filler that matches neither success nor a negative failure, so an element whose
    // result was not filled in is noticed.
    for (I2CTRANSACTION_PACK& pack : packs) pack.result = 12345;
    EXPECT_EQ(m_i2c->I2CMultiRw(0, packs, 3), KV_BB_SUCCESS);
    EXPECT_EQ(packs[0].result, KV_BB_SUCCESS);
    EXPECT_LT(packs[1].result, 0);
    EXPECT_EQ(packs[2].result, KV_BB_SUCCESS);
    EXPECT_EQ(packs[2].transaction.data[0], 0x5A) << "the element after the failure was performed";
}

TEST_P(BoardConformance, ScanMapsAddressToWordAndBit) {
    const SBoardUnderTest& board = GetParam();
    __I2CSLAVEADDR map;
    // Starts the map with junk bits, so the scan has to clear bits as well as set them.
    std::memset(&map, 0xEE, sizeof map);
    ASSERT_EQ(m_i2c->I2CScanSlaveDevice(0, &map), KV_BB_SUCCESS);
    // Worked out by hand, then repeated with KVSlavePresent below, so that the scan and the helper
    // cannot agree on a wrong layout. Address 0x50, for example, is 80: word 2, bit 16.
    EXPECT_TRUE(map.map[board.memorySlave / 32] >> (board.memorySlave % 32) & 1u);
    EXPECT_FALSE(map.map[board.absentSlave / 32] >> (board.absentSlave % 32) & 1u);
    EXPECT_TRUE(KVSlavePresent(map, board.memorySlave));
}

TEST_P(BoardConformance, FirmwareCheckComparesUnsigned) {
    const unsigned firmware = GetParam().firmware;
    // As a signed number 0xFFFFFFFF would be -1 and pass as older than the firmware. The
    // firmware's own value must be accepted, since the comparison includes equality.
    for (unsigned required : {firmware, firmware + 1, 0u, 0xFFFFFFFFu}) {
        // Reset on each pass, because the current version has to be stored even when the
        // requirement is not met.
        unsigned current = 0;
        EXPECT_EQ(m_board->FirmwareCheck(&required, &current), required <= firmware ? 1 : 0) << required;
        EXPECT_EQ(current, firmware);
    }
}

TEST_P(BoardConformance, ExtendedModulesByExactName) {
    for (const std::string& name : GetParam().extendedModules) {
        IKVExtendedModule* module = m_board->GetExtendedModule(name.c_str());
        ASSERT_NE(module, nullptr) << name;
        EXPECT_NE(module->IsModule(name.c_str()), 0);
        std::string lower = name, upper = name;
        // The cast to unsigned char matters because tolower is undefined for negative values. The
        // names must mix upper and lower case, or one of these copies would equal the name itself
        // and be found.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(m_board->GetExtendedModule(lower.c_str()), nullptr) << lower;
        EXPECT_EQ(m_board->GetExtendedModule(upper.c_str()), nullptr) << upper;
        EXPECT_EQ(m_board->GetExtendedModule((name + " ").c_str()), nullptr);
        // Stays true for a name not listed below, so a board may offer further modules without a
        // type check.
        bool typed = true;
        // IsModule shows only that the object answers to the name; the cast shows that it really
        // has the interface callers will use.
        if (name == KV_EXT_GSOW_MODULE) typed = dynamic_cast<IKVExtGSOWModule*>(module) != nullptr;
        if (name == KV_EXT_CUSTOMIZED_COMMAND_MODULE)
            typed = dynamic_cast<IKVExtCustomizedCommandModule*>(module) != nullptr;
        if (name == KV_EXT_ADB_CTRL_MODULE) typed = dynamic_cast<IKVExtAdbCtrlModule*>(module) != nullptr;
        if (name == KV_EXT_REGMAP_MODULE) typed = dynamic_cast<IKVExtRegmapModule*>(module) != nullptr;
        EXPECT_TRUE(typed) << name << " does not convert to its interface";
    }
    EXPECT_EQ(m_board->GetExtendedModule(nullptr), nullptr);
    EXPECT_EQ(m_board->GetExtendedModule(""), nullptr);
    EXPECT_EQ(m_board->GetExtendedModule("KVExtNoSuchModule"), nullptr);
}

TEST_P(BoardConformance, FrequencyControl) {
    if (const unsigned fixed = GetParam().fixedKHz; !GetParam().frequencyControl && fixed) {
        // A bus whose frequency is set elsewhere: the board tells it and refuses any other.
        EXPECT_EQ(m_i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, fixed), KV_BB_SUCCESS);
        // Picks a frequency that is certain to differ from the fixed one: 400, or 100 when the bus
        // already runs at 400.
        EXPECT_EQ(m_i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, fixed == 400 ? 100 : 400),
                  KV_BB_FREQUENCY_NOT_SUPPORTED);
        // Both outputs start with values other than the expected ones, so the call has to write
        // them.
        __EKVI2CFrequency kind = KV_I2C_FREQUENCY_PRESET;
        unsigned current = 0;
        ASSERT_EQ(m_i2c->I2CGetCurrentFrequency(0, &kind, &current), KV_BB_SUCCESS);
        EXPECT_EQ(kind, KV_I2C_FREQUENCY_KHZ);
        EXPECT_EQ(current, fixed);
        return;
    }
    // Reached when the bus frequency is neither controllable nor known.
    if (!GetParam().frequencyControl) {
        EXPECT_EQ(m_i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 100), KV_BB_NOT_IMPLEMENTED);
        return;
    }
    // Two different frequencies are set in turn, so a board that reports a constant fails at one
    // of them.
    for (unsigned kHz : {400u, 100u}) {
        ASSERT_EQ(m_i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, kHz), KV_BB_SUCCESS);
        __EKVI2CFrequency kind = KV_I2C_FREQUENCY_PRESET;
        unsigned current = 0;
        ASSERT_EQ(m_i2c->I2CGetCurrentFrequency(0, &kind, &current), KV_BB_SUCCESS);
        EXPECT_EQ(kind, KV_I2C_FREQUENCY_KHZ);
        EXPECT_EQ(current, kHz);
    }
}
