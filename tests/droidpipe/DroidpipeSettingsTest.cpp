// Droidpipe.ini read into the shell settings every module shares.
#include "droidpipe/DroidpipeSettings.h"

#include <gtest/gtest.h>

#include "droidpipe/ADBModule.h"
#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

using droidpipe::CADBModule;

namespace {

// The settings are static members of CADBModule, shared by the whole process. Each test therefore
// starts from scrambled values and hands the defaults back, so that no result depends on the test
// that ran before.
class DroidpipeSettings : public ::testing::Test {
protected:
    void SetUp() override { Scramble(); }
    void TearDown() override { CADBModule::RestoreDefaults(); }
    // Settings no file would give, so that every default read shows.
    static void Scramble() {
        // None of these values is a default or appears in a test's file, so a setting that the
        // reader skips is noticed.
        CADBModule::IS_LOG = 7;
        CADBModule::RETRY_DELAY_TIME = 77;
        CADBModule::MAX_RETRY_COUNT = 777;
        CADBModule::CMD_DELAY_TIME = 7777;
        for (int i = 0; i < 4; ++i) {
            CADBModule::ADB_CHECK_FLAG[i] = 7;
            CADBModule::ADB_CMD[i] = L"scrambled";
        }
    }
    // The index ties each flag to its command: 0 for su, 1 for the mount check, 2 for the mount
    // itself and 3 for the directory. A default changed in the library has to be changed here too.
    static void ExpectDefaults() {
        EXPECT_EQ(CADBModule::IS_LOG, 1);
        EXPECT_EQ(CADBModule::RETRY_DELAY_TIME, 1u);
        EXPECT_EQ(CADBModule::MAX_RETRY_COUNT, 500u);
        EXPECT_EQ(CADBModule::CMD_DELAY_TIME, 1u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(CADBModule::ADB_CHECK_FLAG[i], 1) << i;
        EXPECT_EQ(CADBModule::ADB_CMD[0], L"su");
        EXPECT_EQ(CADBModule::ADB_CMD[1], L"mount");
        EXPECT_EQ(CADBModule::ADB_CMD[2], L"mount -t debugfs debugfs /sys/kernel/debug");
        EXPECT_EQ(CADBModule::ADB_CMD[3], L"cd /sys/kernel/debug/kv-regmap");
    }

    TempDir m_dir;
};

}  // namespace

// The file is named but not written. The scrambled values must still be replaced, so a missing
// file resets the settings and doesn't leave them as they were.
TEST_F(DroidpipeSettings, AMissingFileGivesTheDefaults) {
    droidpipe::ReadDroidpipeSettings(m_dir.File("Droidpipe.ini"));
    ExpectDefaults();
}

// This ties the delivered file to the defaults built into the code: if either changes alone, the
// test fails.
TEST_F(DroidpipeSettings, TheBuildsFileBesideTheLibraryHoldsTheDefaults) {
    EXPECT_EQ(droidpipe::DroidpipeIniPath(), OMNIBURN_BIN_DIR "/Droidpipe.ini");
    droidpipe::ReadDroidpipeSettings(droidpipe::DroidpipeIniPath());
    ExpectDefaults();
}

TEST_F(DroidpipeSettings, EveryKeyIsRead) {
    // Every value differs from its default. The section is written in small letters here and in
    // capitals in other tests, and both must be found.
    droidpipe::ReadDroidpipeSettings(m_dir.Write("Droidpipe.ini",
        "[main]\n"
        "RunSuCmd=0\nSuCmd=su 0\n"
        "ChkMount=0\nChkMntDebugCmd=cat /proc/mounts\n"
        "Mount=0\nMountDebugCmd=mount -t debugfs none /d\n"
        "ChkDir=0\nChkDirCmd=cd /d/kv-regmap\n"
        "CmdDelayTime=0x10\nMaxRetryCount=2000\nRetryDelayTime=3\nLogData=0\n"));
    EXPECT_EQ(CADBModule::ADB_CHECK_FLAG[0], 0);
    EXPECT_EQ(CADBModule::ADB_CHECK_FLAG[1], 0);
    EXPECT_EQ(CADBModule::ADB_CHECK_FLAG[2], 0);
    EXPECT_EQ(CADBModule::ADB_CHECK_FLAG[3], 0);
    EXPECT_EQ(CADBModule::ADB_CMD[0], L"su 0");
    EXPECT_EQ(CADBModule::ADB_CMD[1], L"cat /proc/mounts");
    EXPECT_EQ(CADBModule::ADB_CMD[2], L"mount -t debugfs none /d");
    EXPECT_EQ(CADBModule::ADB_CMD[3], L"cd /d/kv-regmap");
    // The file says 0x10, which is read as hexadecimal. A purely decimal reader would stop at the
    // x and give 0.
    EXPECT_EQ(CADBModule::CMD_DELAY_TIME, 16u);
    EXPECT_EQ(CADBModule::MAX_RETRY_COUNT, 2000u);
    EXPECT_EQ(CADBModule::RETRY_DELAY_TIME, 3u);
    EXPECT_EQ(CADBModule::IS_LOG, 0);
}

// Turned into an unsigned number, -1 would be an enormous delay or count, so each negative value
// is replaced by the default of its own key.
TEST_F(DroidpipeSettings, ANegativeDelayOrCountGivesTheDefault) {
    droidpipe::ReadDroidpipeSettings(
        m_dir.Write("Droidpipe.ini", "[MAIN]\nCmdDelayTime=-1\nMaxRetryCount=-5\nRetryDelayTime=-1\n"));
    EXPECT_EQ(CADBModule::CMD_DELAY_TIME, 1u);
    EXPECT_EQ(CADBModule::MAX_RETRY_COUNT, 500u);
    EXPECT_EQ(CADBModule::RETRY_DELAY_TIME, 1u);
}

TEST_F(DroidpipeSettings, ALongCommandIsReadWhole) {
    // The command has 30 + 3000 characters, so a read through a fixed buffer of 1024 or 2048 would
    // cut it short.
    const std::string command = "cd /sys/kernel/debug/kv-regmap" + std::string(3000, '/');
    droidpipe::ReadDroidpipeSettings(m_dir.Write("Droidpipe.ini", "[MAIN]\nChkDirCmd=" + command + "\n"));
    EXPECT_EQ(CADBModule::ADB_CMD[3], KVToWide(command));
}

// What the device list reads at every listing: the probes' deadline and the pins.
TEST_F(DroidpipeSettings, TheListingsKeys) {
    const droidpipe::SListingSettings none = droidpipe::ReadListingSettings(m_dir.File("Droidpipe.ini"));
    EXPECT_EQ(none.probeTimeoutMs, droidpipe::SListingSettings::DEFAULT_PROBE_TIMEOUT_MS);
    EXPECT_TRUE(none.pins.empty());
    EXPECT_TRUE(none.problems.empty());
    const droidpipe::SListingSettings some = droidpipe::ReadListingSettings(m_dir.Write("Droidpipe.ini",
        "[MAIN]\nProbeTimeout=250\n[Boards]\nBoard0=R58M12ABCDE\nboard3=192.168.1.7:5555\nBoard5=\n"));
    EXPECT_EQ(some.probeTimeoutMs, 250u);
    // Pins are keyed by board number and may leave gaps. "board3" in small letters counts, while
    // "Board5=" without a serial gives neither a pin nor a problem.
    EXPECT_EQ(some.pins, (std::map<int, std::wstring>{{0, L"R58M12ABCDE"}, {3, L"192.168.1.7:5555"}}));
    EXPECT_TRUE(some.problems.empty());
}

struct ListingKeyCase {
    const char* what;
    const char* file;
    const char* problem;  // the one refused key's message
};

class RefusedListingKey : public DroidpipeSettings, public ::testing::WithParamInterface<ListingKeyCase> {};

TEST_P(RefusedListingKey, IsNamedAndLeftOut) {
    const droidpipe::SListingSettings settings =
        droidpipe::ReadListingSettings(m_dir.Write("Droidpipe.ini", GetParam().file));
    // Exactly one message is expected, so the good Board0 line beside the refused key must raise
    // none.
    ASSERT_EQ(settings.problems.size(), 1u);
    EXPECT_EQ(KVToNarrow(settings.problems[0]), GetParam().problem);
    EXPECT_EQ(settings.probeTimeoutMs, droidpipe::SListingSettings::DEFAULT_PROBE_TIMEOUT_MS);
    EXPECT_EQ(settings.pins, (std::map<int, std::wstring>{{0, L"KV1"}})) << "the good pin counts";
}

// Board64 is one past the last number, 63. Of two lines for board 0 the first stays, so the pin is
// KV1, and the message quotes the key as the file spells it, "board0=". A ProbeTimeout of 0 lies
// below the range of 1 to 60000, so the deadline stays at 1000 ms while the pin is still taken.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedListingKey, ::testing::Values(
    ListingKeyCase{"a board past the last", "[Boards]\nBoard0=KV1\nBoard64=KV2\n",
                   "[Boards] Board64= is no board: pins are Board0 to Board63=SERIAL"},
    ListingKeyCase{"no board at all", "[Boards]\nBoard0=KV1\nSerial=KV2\n",
                   "[Boards] Serial= is no board: pins are Board0 to Board63=SERIAL"},
    ListingKeyCase{"a board given twice", "[Boards]\nBoard0=KV1\nboard0=KV2\n",
                   "[Boards] board0= is given twice; the first counts"},
    ListingKeyCase{"no time", "[MAIN]\nProbeTimeout=0\n[Boards]\nBoard0=KV1\n",
                   "[MAIN] ProbeTimeout=0 is not a time from 1 to 60000 ms; it stays 1000"}),
    CaseName());
