// MTP mode entry, seen through a 4-byte Read: what it does for a chip that
// answers at its address and for one that does not, and how it ends.
#include <gtest/gtest.h>

#include "tests/plugins/mtpwright/MtpwrightFixture.h"
#include "tests/support/CaseName.h"

namespace {

// A write with no register address and no data: only the slave address goes out, which is enough
// to see whether the chip acknowledges.
const std::string kProbe = "I2CW bus=0 slave=0x1a alen=0 reg=0x0 data=";
const std::string kResetLow = "GPIOSET pin=34 level=0";
// The calls in the order they are expected, after the probe. The order is part of what is tested,
// and StepCase::failing indexes this list, so inserting a line shifts those cases. It copies
// kResetLow and must therefore be defined after it.
const std::vector<std::string> kPulseAndPattern = {
    "GPIODIR pin=34 dir=1",
    kResetLow,
    "GPIOSET pin=34 level=1",
    "GPIODIR pin=32 dir=1",
    "GSOWCFG value=4411 mode=2",
    "GSOWSEND count=4 flags=0 data=a546315ac33c96690ff0",
    "GPIODIR pin=32 dir=0",
};

class MtpModeEntry : public MtpwrightOnBoard {
protected:
    // The calls of the entry: everything before the first register write.
    std::vector<std::string> EntryCalls() const {
        // The probe has alen=0 and so stays in the list; the first write with alen=1 already
        // belongs to the area set-up. If no such write was made, all recorded calls are returned.
        std::vector<std::string> entry;
        for (const std::string& line : m_board.calls) {
            if (line.rfind("I2CW bus=0 slave=0x1a alen=1", 0) == 0) break;
            entry.push_back(line);
        }
        return entry;
    }
    // An aligned word that ends at 0x3FFC, inside the first area, so the Read needs one area
    // set-up only. The bytes are dropped; the callers look at the result and the recorded calls.
    int ReadWord() {
        uint8_t word[4];
        return Reader()->Read(0x3FF8, 4, word);
    }
};

TEST_F(MtpModeEntry, AnsweringChipOnlyGetsResetLow) {
    Load();
    ASSERT_EQ(ReadWord(), 0);
    EXPECT_EQ(EntryCalls(), (std::vector<std::string>{kProbe, kResetLow}));
}

TEST_F(MtpModeEntry, ModuleNotAvailableCountsAsAnAnswer) {
    Load();
    // The failure code is scripted for one call, the probe. Although it is an error, no reset
    // pulse may follow it.
    m_board.Answer(kProbe, KV_BB_MODULE_NOT_AVAILABLE, 1);
    ASSERT_EQ(ReadWord(), 0);
    EXPECT_EQ(EntryCalls(), (std::vector<std::string>{kProbe, kResetLow}));
}

TEST_F(MtpModeEntry, SilentChipGetsResetPulseAndEntryPattern) {
    Load();
    ChipOutOfMtpMode();
    ASSERT_EQ(ReadWord(), 0);
    std::vector<std::string> expected{kProbe};
    expected.insert(expected.end(), kPulseAndPattern.begin(), kPulseAndPattern.end());
    // The pulse leaves the reset pin high, so reset low is expected a second time, after the
    // pattern.
    expected.push_back(kResetLow);
    EXPECT_EQ(EntryCalls(), expected);
}

struct StepCase {
    const char* what;
    size_t failing;  // index into kPulseAndPattern
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.what; }

class MtpModeEntryStep : public MtpModeEntry, public ::testing::WithParamInterface<StepCase> {};

TEST_P(MtpModeEntryStep, FirstFailingCallEndsThePulseButResetLowStillFollows) {
    Load();
    ChipOutOfMtpMode();
    // Scripted for one call only. This matters for index 1: reset low fails inside the pulse, and
    // the same call succeeds when it is made again at the end.
    m_board.Answer(kPulseAndPattern[GetParam().failing], KV_BB_PIN_NOT_AVAILABLE, 1);
    EXPECT_EQ(ReadWord(), 0);
    std::vector<std::string> expected{kProbe};
    // The + 1 keeps the failing call itself in the list. With failing = 2 the expected calls are
    // the probe, the first three of the pulse, then reset low: five in all. The Read still returns
    // 0, so a broken pulse is not reported.
    expected.insert(expected.end(), kPulseAndPattern.begin(), kPulseAndPattern.begin() + GetParam().failing + 1);
    expected.push_back(kResetLow);
    EXPECT_EQ(EntryCalls(), expected);
}

INSTANTIATE_TEST_SUITE_P(Calls, MtpModeEntryStep,
                         ::testing::Values(StepCase{"drive reset pin", 0}, StepCase{"reset low", 1},
                                           StepCase{"reset high", 2}, StepCase{"drive wire pin", 3},
                                           StepCase{"configure wire", 4}, StepCase{"send pattern", 5},
                                           StepCase{"release wire pin", 6}),
                         CaseName());

TEST_F(MtpModeEntry, ResetLowIsRetriedUntilItSucceeds) {
    Load();
    m_board.Answer(kResetLow, KV_BB_USB_TRANSFER_FAILED, 3);
    EXPECT_EQ(ReadWord(), 0);
    // Three failed attempts and the one that succeeds.
    EXPECT_EQ(m_board.CallsOf(kResetLow).size(), 4u);
    // Command 6 is the data read, so its presence shows that the Read went on after the retries.
    EXPECT_FALSE(m_board.CallsOf("CMD code=6").empty());
}

TEST_F(MtpModeEntry, ResetLowGivesUpAfterAHundredAttemptsWithItsFailure) {
    Load();
    // Without a count the answer holds for each attempt, so only the limit ends the loop.
    m_board.Answer(kResetLow, KV_BB_USB_TRANSFER_FAILED);
    EXPECT_EQ(ReadWord(), KV_BB_USB_TRANSFER_FAILED);
    EXPECT_EQ(m_board.CallsOf(kResetLow).size(), 100u);
    // The probe and 100 attempts make 101.
    EXPECT_EQ(m_board.calls.size(), 101u) << "nothing after the entry failed";
}

TEST_F(MtpModeEntry, EveryAreaWriteEntersAnew) {
    Load();
    const std::vector<uint8_t> data(0x200, 0x5A);
    // 0x3F00 to 0x40FF crosses the area boundary at 0x4000, which makes two area writes of 0x100
    // bytes and so two probes.
    ASSERT_EQ(Program()->ProgramBlock(0x3F00, 0x200, data.data()), 0);
    EXPECT_EQ(m_board.CallsOf(kProbe).size(), 2u);
    uint8_t buffer[0x200];
    // Drops the two probes of the program step, so that the next count is the Read's alone. It
    // covers the same two areas with a single entry.
    m_board.calls.clear();
    ASSERT_EQ(Reader()->Read(0x3F00, 0x200, buffer), 0);
    EXPECT_EQ(m_board.CallsOf(kProbe).size(), 1u) << "one entry for a whole Read";
}

}  // namespace
