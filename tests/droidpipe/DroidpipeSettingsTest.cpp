// Droidpipe.ini read into the shell settings every module shares.
#include "droidpipe/DroidpipeSettings.h"

#include <gtest/gtest.h>

#include "droidpipe/ADBModule.h"
#include "shared/common/TextConvert.h"
#include "tests/support/TempDir.h"

using droidpipe::CADBModule;

namespace {

class DroidpipeSettings : public ::testing::Test {
protected:
    void SetUp() override { Scramble(); }
    void TearDown() override { CADBModule::RestoreDefaults(); }
    // Settings no file would give, so that every default read shows.
    static void Scramble() {
        CADBModule::IS_LOG = 7;
        CADBModule::RETRY_DELAY_TIME = 77;
        CADBModule::MAX_RETRY_COUNT = 777;
        CADBModule::CMD_DELAY_TIME = 7777;
        for (int i = 0; i < 4; ++i) {
            CADBModule::ADB_CHECK_FLAG[i] = 7;
            CADBModule::ADB_CMD[i] = L"scrambled";
        }
    }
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

TEST_F(DroidpipeSettings, AMissingFileGivesTheDefaults) {
    droidpipe::ReadDroidpipeSettings(m_dir.File("Droidpipe.ini"));
    ExpectDefaults();
}

TEST_F(DroidpipeSettings, TheBuildsFileBesideTheLibraryHoldsTheDefaults) {
    EXPECT_EQ(droidpipe::DroidpipeIniPath(), OMNIBURN_BIN_DIR "/Droidpipe.ini");
    droidpipe::ReadDroidpipeSettings(droidpipe::DroidpipeIniPath());
    ExpectDefaults();
}

TEST_F(DroidpipeSettings, EveryKeyIsRead) {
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
    EXPECT_EQ(CADBModule::CMD_DELAY_TIME, 16u);
    EXPECT_EQ(CADBModule::MAX_RETRY_COUNT, 2000u);
    EXPECT_EQ(CADBModule::RETRY_DELAY_TIME, 3u);
    EXPECT_EQ(CADBModule::IS_LOG, 0);
}

TEST_F(DroidpipeSettings, ANegativeDelayOrCountGivesTheDefault) {
    droidpipe::ReadDroidpipeSettings(
        m_dir.Write("Droidpipe.ini", "[MAIN]\nCmdDelayTime=-1\nMaxRetryCount=-5\nRetryDelayTime=-1\n"));
    EXPECT_EQ(CADBModule::CMD_DELAY_TIME, 1u);
    EXPECT_EQ(CADBModule::MAX_RETRY_COUNT, 500u);
    EXPECT_EQ(CADBModule::RETRY_DELAY_TIME, 1u);
}

TEST_F(DroidpipeSettings, ALongCommandIsReadWhole) {
    const std::string command = "cd /sys/kernel/debug/kv-regmap" + std::string(3000, '/');
    droidpipe::ReadDroidpipeSettings(m_dir.Write("Droidpipe.ini", "[MAIN]\nChkDirCmd=" + command + "\n"));
    EXPECT_EQ(CADBModule::ADB_CMD[3], KVToWide(command));
}
