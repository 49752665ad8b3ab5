// Read ID, Program, Verify and Read on a scripted board: the commands they
// send, the results they pass on, and what they refuse.
#include <gtest/gtest.h>

#include <numeric>

#include "tests/plugins/mtpwright/MtpwrightFixture.h"
#include "tests/support/CaseName.h"

namespace {

const std::string kIdRead = "I2CR bus=0 slave=0x1a alen=1 reg=0x0 len=20";

// The values wrap after 0xFF, so contents repeat every 256 bytes. A mix-up of two addresses that
// lie a multiple of 256 apart would not show in data made this way.
std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// One scripted outcome of Read ID. A first answer of exactly 0 ends it; otherwise one MTP mode
// entry and one more read follow, and the second answer decides the result.
struct IdCase {
    const char* what;
    int first, second;  // answers of the two reads; the second is made only after an entry
    int result;
    size_t entries;
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << c.what; }

class MtpReadId : public MtpwrightOnBoard, public ::testing::WithParamInterface<IdCase> {};

TEST_P(MtpReadId, EntersMtpModeAndReadsAgainAfterAFailedRead) {
    const IdCase& c = GetParam();
    Load();
    // Answers for the same call are used up in the order they are scripted, one call each. In the
    // first case the second one is never used.
    m_board.Answer(kIdRead, c.first, 1);
    m_board.Answer(kIdRead, c.second, 1);
    const char* id = nullptr;
    EXPECT_EQ((*m_plugin)->ReadID(&id), c.result);
    // One read at the start and one more after each entry.
    EXPECT_EQ(m_board.CallsOf(kIdRead).size(), c.entries + 1);
    EXPECT_EQ(m_board.CallsOf("I2CW bus=0 slave=0x1a alen=0").size(), c.entries);
    if (c.result >= 0) {
        EXPECT_STREQ(id, kScriptedChipId.c_str());
    }
}

// In the last case the two codes differ on purpose of the check: the result is the second read's
// KV_BB_DATA_NACK, not the first one's KV_BB_ADDRESS_NACK.
INSTANTIATE_TEST_SUITE_P(Answers, MtpReadId,
                         ::testing::Values(IdCase{"chip in mtp mode", 0, 0, 0, 0},
                                           IdCase{"chip enters on the second try", KV_BB_ADDRESS_NACK, 0, 0, 1},
                                           IdCase{"positive answer also retried", 2, 0, 0, 1},
                                           IdCase{"chip never answers", KV_BB_ADDRESS_NACK, KV_BB_DATA_NACK,
                                                  KV_BB_DATA_NACK, 1}),
                         CaseName());

TEST_F(MtpwrightOnBoard, ReadIdMismatchStillHandsOutTheId) {
    // The configured ID differs from the scripted one, so the read succeeds and only the
    // comparison fails. The caller still gets the ID that was read, and the error message stays
    // empty.
    Load("[Config]\nDetectID=4631A1MTQ\n");
    const char* id = nullptr;
    EXPECT_EQ((*m_plugin)->ReadID(&id), KV_MP_ID_MISMATCH);
    EXPECT_STREQ(id, kScriptedChipId.c_str());
    EXPECT_STREQ((*m_plugin)->GetErrorMessage(), "");
}

TEST_F(MtpwrightOnBoard, AreaWriteSetsUpTheAreaThenWritesChunks) {
    Load();
    const std::vector<uint8_t> data = Counting(100);
    ASSERT_EQ(Program()->ProgramBlock(0x4100, 100, data.data()), 0);
    // 0x4100 lies 0x100 bytes into the area that starts at 0x4000. Command 4 takes that offset in
    // 4-byte words, high byte first: 0x100 / 4 = 0x0040. The 100 bytes go out as chunks of 64 and
    // 36, each behind two further bytes, hence the lengths 66 and 38. Register 0xF5 gets 8300 for
    // this area and 8200 for the first.
    const std::vector<std::string> expected{
        "I2CW bus=0 slave=0x1a alen=0 reg=0x0 data=",
        "GPIOSET pin=34 level=0",
        "I2CW bus=0 slave=0x1a alen=1 reg=0x2 data=01",
        "I2CW bus=0 slave=0x1a alen=1 reg=0x2 data=03",
        "I2CW bus=0 slave=0x1a alen=1 reg=0xf5 data=8300",
        "CMD code=9 len=1 data=1a",
        "CMD code=4 len=2 data=0040",
        "CMD code=5 len=66 data=0008" + HexOf(data.data(), 64),
        "CMD code=5 len=38 data=0008" + HexOf(data.data() + 64, 36),
    };
    EXPECT_EQ(m_board.calls, expected);
    // Reported once per chunk as the share of the block written so far: 64 / 100, then 100 / 100.
    EXPECT_EQ(m_manager.progress, (std::vector<double>{0.64, 1.0}));
}

TEST_F(MtpwrightOnBoard, ProgramAcrossTheBoundaryReportsProgressOverTheWholeBlock) {
    Load();
    const std::vector<uint8_t> data = Counting(0x200);
    ASSERT_EQ(Program()->ProgramBlock(0x3F00, 0x200, data.data()), 0);
    // The first area is entered at 0x3F00 / 4 = 0x0FC0. The second starts again at word 0, because
    // command 4 counts from the start of its area.
    EXPECT_EQ(m_board.CallsOf("CMD code=4"),
              (std::vector<std::string>{"CMD code=4 len=2 data=0fc0", "CMD code=4 len=2 data=0000"}));
    const std::vector<std::string> writes = m_board.CallsOf("CMD code=5");
    // 0x200 bytes in chunks of 64 are eight writes, four on each side of the boundary. The
    // assertion also guards the indexes below.
    ASSERT_EQ(writes.size(), 8u);
    // The last chunk before the boundary, at 0x3FC0. Its first byte matches the high byte of its
    // word address 0x0FF0, as 00 does for the next chunk at word 0.
    EXPECT_EQ(writes[3], "CMD code=5 len=66 data=0f08" + HexOf(data.data() + 0xC0, 64));
    EXPECT_EQ(writes[4], "CMD code=5 len=66 data=0008" + HexOf(data.data() + 0x100, 64));
    ASSERT_EQ(m_manager.progress.size(), 8u);
    // Progress must not restart at the second area: the fourth report is 0.5 and the fifth 0.625.
    for (size_t i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(m_manager.progress[i], (i + 1) / 8.0);
}

// One call of the program sequence that fails. The numbers in lastCall count from the probe: probe
// 1, reset low 2, the two writes of register 0x2 3 and 4, register 0xF5 5, then commands 9, 4 and
// 5 as 6, 7 and 8. A new call in the sequence shifts the ones after it.
struct FailureCase {
    const char* what;
    const char* failing;
    size_t lastCall;  // calls made, the failing one included
    const char* message;  // the failed call in the error message
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }

class MtpProgramFailure : public MtpwrightOnBoard, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MtpProgramFailure, EndsTheProgramWithTheBoardsCode) {
    Load();
    // The scripted text is the beginning of a call. "Open access" fits both writes of register
    // 0x2, and with a count of 1 the first of them fails.
    m_board.Answer(GetParam().failing, KV_BB_COMMAND_FAILED, 1);
    const std::vector<uint8_t> data(0x200, 0xA5);
    EXPECT_EQ(Program()->ProgramBlock(0x3F00, 0x200, data.data()), KV_BB_COMMAND_FAILED);
    // The failing call is the last one, so there is neither a retry nor a closing call to the
    // chip.
    EXPECT_EQ(m_board.calls.size(), GetParam().lastCall);
    EXPECT_EQ((*m_plugin)->GetErrorMessage(), std::string(GetParam().message) + " failed (board code -17)");
}

INSTANTIATE_TEST_SUITE_P(Calls, MtpProgramFailure,
                         ::testing::Values(FailureCase{"open access", "I2CW bus=0 slave=0x1a alen=1 reg=0x2", 3,
                                                       "I2C write of 1 byte to slave 0x1A register 0x2"},
                                           FailureCase{"select area", "I2CW bus=0 slave=0x1a alen=1 reg=0xf5", 5,
                                                       "I2C write of 2 bytes to slave 0x1A register 0xF5"},
                                           FailureCase{"slave command", "CMD code=9", 6, "Command 9 with 1 data byte"},
                                           FailureCase{"start address", "CMD code=4", 7, "Command 4 with 2 data bytes"},
                                           FailureCase{"data chunk", "CMD code=5", 8, "Command 5 with 66 data bytes"}),
                         CaseName());

TEST_F(MtpwrightOnBoard, ReadSendsSlaveCommandBeforeEveryChunkAndIgnoresItsAnswer) {
    Load();
    m_board.memory = Counting(0x4780, 7);
    // Command 9 fails each time and the Read must still succeed. ProgramBlock treats the same
    // failure as the end of the program, so the two paths cannot share one check.
    m_board.Answer("CMD code=9", KV_BB_COMMAND_FAILED);
    std::vector<uint8_t> buffer(0x80);
    ASSERT_EQ(Reader()->Read(0x3FC0, 0x80, buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(m_board.memory.begin() + 0x3FC0, m_board.memory.begin() + 0x4040));
    // 0x3FC0 to 0x403F is split at 0x4000 into two chunks of 0x40 bytes. The second area repeats
    // the register set-up but not the probe or reset low. Command 6 carries the word address and
    // the byte count: 0x3FC0 / 4 = 0x0FF0, then 0x4000 / 4 = 0x1000. Here the address counts from
    // the start of the region, unlike command 4, which counts from the start of the area.
    const std::vector<std::string> expected{
        "I2CW bus=0 slave=0x1a alen=0 reg=0x0 data=",
        "GPIOSET pin=34 level=0",
        "I2CW bus=0 slave=0x1a alen=1 reg=0x2 data=01",
        "I2CW bus=0 slave=0x1a alen=1 reg=0x2 data=03",
        "I2CW bus=0 slave=0x1a alen=1 reg=0xf5 data=8200",
        "CMD code=9 len=1 data=1a",
        "CMD code=6 len=4 data=0ff00040",
        "I2CW bus=0 slave=0x1a alen=1 reg=0x2 data=01",
        "I2CW bus=0 slave=0x1a alen=1 reg=0x2 data=03",
        "I2CW bus=0 slave=0x1a alen=1 reg=0xf5 data=8300",
        "CMD code=9 len=1 data=1a",
        "CMD code=6 len=4 data=10000040",
    };
    EXPECT_EQ(m_board.calls, expected);
}

TEST_F(MtpwrightOnBoard, ReadInsideAWordStartsAtTheWord) {
    Load();
    m_board.memory = Counting(0x4780, 1);
    uint8_t buffer[6] = {};
    // 0x3FF9 is rounded down to the word at 0x3FF8, so the command asks for word 0x0FFE and 7
    // bytes, the 6 wanted and the one before them. That extra byte must not reach the buffer.
    ASSERT_EQ(Reader()->Read(0x3FF9, 6, buffer), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6),
              std::vector<uint8_t>(m_board.memory.begin() + 0x3FF9, m_board.memory.begin() + 0x3FFF));
    EXPECT_EQ(m_board.CallsOf("CMD code=6"), (std::vector<std::string>{"CMD code=6 len=4 data=0ffe0007"}));
}

TEST_F(MtpwrightOnBoard, ReadFailureOfAChunkEndsTheRead) {
    Load();
    m_board.Answer("CMD code=6", KV_BB_TIMEOUT, 1);
    std::vector<uint8_t> buffer(0x200);
    EXPECT_EQ(Reader()->Read(0, 0x200, buffer.data()), KV_BB_TIMEOUT);
    // The 0x200 bytes cover several chunks, so a single command 6 shows that the first failure
    // neither gets retried nor skipped over.
    EXPECT_EQ(m_board.CallsOf("CMD code=6").size(), 1u);
}

TEST_F(MtpwrightOnBoard, VerifyComparesTheReadBack) {
    Load();
    m_board.memory = Counting(0x4780, 3);
    std::vector<uint8_t> image(m_board.memory.begin() + 0x3F00, m_board.memory.begin() + 0x4100);
    EXPECT_EQ(Program()->VerifyBlock(0x3F00, 0x200, image.data()), 0);
    // The last byte of the block, at chip address 0x40FF in the second area, so the comparison has
    // to reach the very end.
    image[0x1FF] ^= 0x01;
    EXPECT_EQ(Program()->VerifyBlock(0x3F00, 0x200, image.data()), KV_MP_VERIFY_FAILED);
    // The image still differs here, but the block could not be read: the board's code comes back
    // instead of KV_MP_VERIFY_FAILED.
    m_board.Answer("CMD code=6", KV_BB_DATA_NACK, 1);
    EXPECT_EQ(Program()->VerifyBlock(0x3F00, 0x200, image.data()), KV_BB_DATA_NACK);
}

struct OutsideCase {
    const char* what;
    int operation;  // 0 program, 1 verify, 2 read
    int result;
};

void PrintTo(const OutsideCase& c, std::ostream* os) { *os << c.what; }

class MtpOutsideRegion : public MtpwrightOnBoard, public ::testing::WithParamInterface<OutsideCase> {};

// The block starts inside the region and ends outside it: 0x4700 + 0x100 = 0x4800, past the end at
// 0x4780. Checking the start alone would let it through. No call may be recorded, so the range
// check has to come before the MTP mode entry.
TEST_P(MtpOutsideRegion, RefusedWithAMessageBeforeTouchingTheChip) {
    Load();
    std::vector<uint8_t> bytes(0x100);
    const uint32_t start = 0x4700;
    int result = 0;
    switch (GetParam().operation) {
        case 0: result = Program()->ProgramBlock(start, 0x100, bytes.data()); break;
        case 1: result = Program()->VerifyBlock(start, 0x100, bytes.data()); break;
        default: result = Reader()->Read(start, 0x100, bytes.data()); break;
    }
    EXPECT_EQ(result, GetParam().result);
    EXPECT_TRUE(m_board.calls.empty());
    EXPECT_STREQ((*m_plugin)->GetErrorMessage(), "Address 0x4700, 256 bytes: outside Firmware Code (0x0000-0x477F)");
}

// The refusal is the same for the three operations, message included, but each answers with its
// own failure code.
INSTANTIATE_TEST_SUITE_P(Operations, MtpOutsideRegion,
                         ::testing::Values(OutsideCase{"program", 0, KV_MP_PROGRAM_FAILED},
                                           OutsideCase{"verify", 1, KV_MP_VERIFY_FAILED},
                                           OutsideCase{"read", 2, KV_MP_RAD_FAILED}),
                         CaseName());

// A length of 0 succeeds without a mode entry, and the null data pointer is allowed because no
// byte is needed.
TEST_F(MtpwrightOnBoard, EmptyBlocksTouchNothing) {
    Load();
    EXPECT_EQ(Program()->ProgramBlock(0x100, 0, nullptr), 0);
    EXPECT_EQ(Program()->VerifyBlock(0x100, 0, nullptr), 0);
    EXPECT_EQ(Reader()->Read(0x100, 0, nullptr), 0);
    EXPECT_TRUE(m_board.calls.empty());
}

class MtpwrightWithoutCommands : public MtpwrightOnBoard {
protected:
    // The flags stand for GPIO, single-wire and command module, in that order; only the last is
    // absent here.
    MtpwrightWithoutCommands() : MtpwrightOnBoard({true, true, false}) {}
};

// The set-up succeeds without the command module, so Program() and Reader() exist and the lack
// shows only when an area is accessed. It must be noticed before the probe: no call at all is
// recorded, not even the one that pulls reset low.
TEST_F(MtpwrightWithoutCommands, AreaAccessFailsAtOnceWithoutCallingAnything) {
    Load();
    std::vector<uint8_t> bytes(0x200);
    EXPECT_EQ(Program()->ProgramBlock(0x3F00, 0x200, bytes.data()), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(Program()->VerifyBlock(0x3F00, 0x200, bytes.data()), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(Reader()->Read(0x4000, 0x10, bytes.data()), KV_BB_NOT_IMPLEMENTED);
    EXPECT_TRUE(m_board.calls.empty());
    const char* id = nullptr;
    EXPECT_EQ((*m_plugin)->ReadID(&id), 0) << "Read ID needs no customized command";
}

}  // namespace
