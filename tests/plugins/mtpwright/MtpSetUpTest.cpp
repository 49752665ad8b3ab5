// Mtpwright's construction: its self-description and the board set-up
// that decides whether it is ready.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/plugins/mtpwright/MtpwrightFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Pins the set-up sequence and the values the plug-in reports about itself. The four calls are
// made while the plug-in is constructed, before any operation is asked for.
TEST_F(MtpwrightOnBoard, DescribesItselfAndSetsUpTheBoard) {
    // With true as the second argument the set-up calls are found in m_board.calls. The tests that
    // call Load() without it see lists that begin with the operation's own first call.
    Load("", true);
    ASSERT_NE(m_plugin->Get(), nullptr);
    EXPECT_EQ(m_board.calls, (std::vector<std::string>{
                                 "GSOWCFG value=16000 mode=2",
                                 "GSOWSEND count=1 flags=0 data=ffffffff000000000000",
                                 "GPIODIR pin=32 dir=0",
                                 "I2CFREQ bus=0 kind=1 khz=100",
                             }));
    EXPECT_STREQ((*m_plugin)->GetLibraryInfo()->name, "Mtpwright");
    EXPECT_EQ((*m_plugin)->GetLibraryInfo()->version, 0x1000u);
    EXPECT_EQ((*m_plugin)->GetCapabilities(), 0x5Cu);
    const __SKVMemoryMapEntry* map = (*m_plugin)->GetMemoryMap();
    EXPECT_STREQ(map[0].name, "Firmware Code");
    EXPECT_EQ(map[0].start, 0u);
    EXPECT_EQ(map[0].length, 18304u);
    // The entry with an empty name and length 0 ends the map; there is no separate count.
    EXPECT_STREQ(map[1].name, "");
    EXPECT_EQ(map[1].length, 0u);
    EXPECT_NE(Program(), nullptr);
    EXPECT_NE(Reader(), nullptr);
    // Both modules exist, yet these operations are answered with a code for "not implemented" and
    // not by a missing module.
    EXPECT_EQ(Program()->BlankCheck(), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(Program()->Erase(), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(Reader()->ReadAll(), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(Reader()->Dump("x.bin"), KV_BB_NOT_IMPLEMENTED);
}

// A manager without a board still yields a plug-in object. It withholds the program and read
// modules but offers the custom page, so a null module is the sign of not being ready, not a
// failed load.
TEST(MtpwrightWithoutBoard, IsNotReady) {
    TempDir dir;
    TestManager manager;
    LoadedPlugin plugin(kMtpwright, &manager, dir.Write("p.ini", "[Config]\nDetectID=X\n"));
    ASSERT_NE(plugin.Get(), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_PROGRAM), nullptr);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_READ), nullptr);
    EXPECT_NE(plugin->GetModule(KV_MODULE_CUSTOM_PAGE), nullptr);
    const char* id = nullptr;
    EXPECT_EQ(plugin->ReadID(&id), KV_MP_DETECT_ID_FAILED);
}

// One board and what the construction makes of it. The set-up stops at the first failure, so calls
// is also the position of the failing call: 1 for GSOWCFG, 2 for GSOWSEND, 3 for GPIODIR, 4 for
// I2CFREQ. It is 0 when a needed module is absent, as that is checked before any call.
struct SetUpCase {
    const char* what;
    ScriptedBoard::Modules modules;
    const char* failing;  // the call that answers `result`, or null
    int result;
    size_t calls;         // set-up calls made
    bool ready;
    int readId;           // what Read ID answers when not ready
    const char* why;      // its error message
};

void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.what; }

class MtpSetUp : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(MtpSetUp, ReadyOnlyWhenEveryModuleIsThereAndEveryCallSucceeds) {
    const SetUpCase& c = GetParam();
    ScriptedBoard board(c.modules);
    // The answer has to be scripted before the plug-in is loaded, because the set-up runs during
    // its construction.
    if (c.failing) board.Answer(c.failing, c.result);
    TestManager manager(&board);
    TempDir dir;
    // The plug-in comes last, so it is destroyed before the directory, the manager and the board
    // it was loaded with. DetectID is the scripted chip's ID, so a ready plug-in answers Read ID
    // with 0 and not with a mismatch.
    LoadedPlugin plugin(kMtpwright, &manager, dir.Write("p.ini", "[Config]\nDetectID=" + kScriptedChipId + "\n"));
    EXPECT_EQ(board.calls.size(), c.calls);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_PROGRAM) != nullptr, c.ready);
    EXPECT_EQ(plugin->GetModule(KV_MODULE_READ) != nullptr, c.ready);
    const char* id = nullptr;
    // Not being ready has two kinds of answer: KV_MP_DETECT_ID_FAILED when a module is absent, and
    // the code of the failed call when the set-up broke off.
    EXPECT_EQ(plugin->ReadID(&id), c.ready ? 0 : c.readId) << "a failed set-up answers the board's code";
    if (!c.ready) {
        // Only the end of the message is compared; the text before the reason is left open.
        EXPECT_THAT(plugin->GetErrorMessage(), ::testing::EndsWith(c.why));
    }
}

// Positive answers are judged by call. GSOWSEND answering 3 passes, but I2CFREQ has to answer
// exactly 0: its 1 makes the plug-in not ready, and Read ID then gives KV_BB_UNKNOWN_ERROR in
// place of the positive number.
INSTANTIATE_TEST_SUITE_P(
    Boards, MtpSetUp,
    ::testing::Values(SetUpCase{"all there", {}, nullptr, 0, 4, true, 0, ""},
                      SetUpCase{"positive answers are fine", {}, "GSOWSEND", 3, 4, true, 0, ""},
                      SetUpCase{"no command module is needed here", {true, true, false}, nullptr, 0, 4, true, 0, ""},
                      SetUpCase{"no GPIO module", {false, true, true}, nullptr, 0, 0, false, KV_MP_DETECT_ID_FAILED,
                                "GPIO pins, which MTP programming needs"},
                      SetUpCase{"no single-wire module", {true, false, true}, nullptr, 0, 0, false,
                                KV_MP_DETECT_ID_FAILED, "single-wire patterns (KVExtGSOWModule), which MTP programming needs"},
                      SetUpCase{"configure fails", {}, "GSOWCFG", KV_BB_BAD_PARAMETER, 1, false, KV_BB_BAD_PARAMETER,
                                "the plug-in could not set up the chip: Configuring the single-wire module failed (board code -1)"},
                      SetUpCase{"send fails", {}, "GSOWSEND", KV_BB_MODULE_NOT_AVAILABLE, 2, false,
                                KV_BB_MODULE_NOT_AVAILABLE,
                                "the plug-in could not set up the chip: Sending the single-wire idle pattern failed (board code -16)"},
                      SetUpCase{"wire pin fails", {}, "GPIODIR pin=32", KV_BB_PIN_NOT_AVAILABLE, 3, false,
                                KV_BB_PIN_NOT_AVAILABLE,
                                "the plug-in could not set up the chip: Setting GPIO 32 to input failed (board code -15)"},
                      SetUpCase{"frequency refused", {}, "I2CFREQ", KV_BB_FREQUENCY_NOT_SUPPORTED, 4, false,
                                KV_BB_FREQUENCY_NOT_SUPPORTED,
                                "the plug-in could not set up the chip: Setting the I2C bus to 100 kHz failed (board code -19)"},
                      SetUpCase{"frequency answers positive", {}, "I2CFREQ", 1, 4, false, KV_BB_UNKNOWN_ERROR,
                                "the plug-in could not set up the chip: the board answered 1"}),
    CaseName());

}  // namespace
