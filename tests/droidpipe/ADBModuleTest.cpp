/*
 * Checks the shell session that transfers run on: how it starts, becomes root, finds debugfs,
 * enters the driver folder, reads replies and ends. The calls build on each other in a fixed
 * order: CreateLogFile, RunADB, CheckADBStatus, ChangeDir, and then pairs of RunCmd and
 * GetRetString. A reply is complete when the prompt arrives; if that takes longer than the retry
 * budget, ClrOutput has to drain the rest before another command. A table covers the set-up under
 * different devices and flags, and a fixture with a ready shell serves the tests of replies,
 * timeouts and leaving.
 */
#include "droidpipe/ADBModule.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <errno.h>
#include <stdlib.h>

#include <functional>
#include <vector>

#include "shared/KVResult.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/CaseName.h"

using droidpipe::CADBModule;

namespace {

// The lines a module types to give its shells their prompt markers.
const std::string kUserMarker = "PS1='@droidpipe@''$ '";
// The prompt is typed as two quoted pieces that the shell joins into "@droidpipe@# ". The echo of
// the typed line therefore does not contain the finished prompt and cannot be mistaken for it.
const std::string kRootMarker = "PS1='@droidpipe@''# '";

// One device and flag setting with its expected outcome. The device function alters a default
// configuration, lines must match in full and in order, and logged holds pieces that may stand
// anywhere in the log.
struct SetUpCase {
    const char* what;
    std::function<void(vandroid::DeviceConfig&)> device;
    int flags[4];
    int check;   // CheckADBStatus
    int cd;      // ChangeDir, when CheckADBStatus succeeded
    std::vector<std::string> lines;  // what the device received
    std::vector<std::string> logged;
};

// With the third flag at 0, a missing debugfs already fails CheckADBStatus. With it at 1 a mount
// is tried, and its failure shows only when ChangeDir returns 0. With all flags at 0 no su, mount
// or cd is sent, and both calls still give 1.
const SetUpCase kSetUpCases[] = {
    {"debugfs already mounted", [](vandroid::DeviceConfig&) {}, {1, 1, 1, 1}, 1, 1,
     {"su", kRootMarker, "mount", "cd /sys/kernel/debug/kv-regmap"},
     {" Start ADB Shell", " Switch to root", " Change Directory"}},
    {"debugfs mounted by the module", [](vandroid::DeviceConfig& c) { c.debugfsMounted = false; }, {1, 1, 1, 1}, 1, 1,
     {"su", kRootMarker, "mount", "mount -t debugfs debugfs /sys/kernel/debug", "cd /sys/kernel/debug/kv-regmap"},
     {" Switch to root", " Mount debugfs", " Change Directory"}},
    {"debugfs missing and mounting off", [](vandroid::DeviceConfig& c) { c.hasDebugfs = false; }, {1, 1, 0, 1}, 0, 0,
     {"su", kRootMarker, "mount"}, {"[ERROR]\n", " Debugfs not found"}},
    {"debugfs missing and the mount fails", [](vandroid::DeviceConfig& c) { c.hasDebugfs = false; }, {1, 1, 1, 1}, 1, 0,
     {"su", kRootMarker, "mount", "mount -t debugfs debugfs /sys/kernel/debug", "cd /sys/kernel/debug/kv-regmap"},
     {" Mount debugfs", " Changing directory failed"}},
    {"no su on the device", [](vandroid::DeviceConfig& c) { c.hasSu = false; }, {1, 1, 1, 1}, 0, 0,
     {"su"}, {"[ERROR]\n", " Switching to root failed"}},
    {"no driver folder", [](vandroid::DeviceConfig& c) { c.hasDriverDir = false; }, {1, 1, 1, 1}, 1, 0,
     {"su", kRootMarker, "mount", "cd /sys/kernel/debug/kv-regmap"},
     {" Switch to root", " Changing directory failed"}},
    {"every check off", [](vandroid::DeviceConfig&) {}, {0, 0, 0, 0}, 1, 1, {kUserMarker}, {" Start ADB Shell"}},
};

void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.what; }

class ADBModuleSetUp : public VirtualAndroidTest, public ::testing::WithParamInterface<SetUpCase> {};

}  // namespace

TEST_P(ADBModuleSetUp, StepsAsTheDeviceAllows) {
    const SetUpCase& c = GetParam();
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    c.device(config);
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    // The flags are static, so they are set before the module takes its first step.
    for (int i = 0; i < 4; ++i) CADBModule::ADB_CHECK_FLAG[i] = c.flags[i];
    std::string log;
    {
        CADBModule module(Serial().c_str());
        ASSERT_EQ(module.CreateLogFile(L"I2C"), 1);
        ASSERT_EQ(module.RunADB(), 1);
        EXPECT_EQ(module.CheckADBStatus(), c.check);
        // A failed check leaves no shell in which changing the folder would mean anything, so c.cd
        // counts only after a success.
        if (c.check) {
            EXPECT_EQ(module.ChangeDir(), c.cd);
        }
        // Compared while the module is alive, because its destructor types exit lines of its own.
        EXPECT_EQ(Device().Model().Lines(), c.lines);
        log = FileText(module.LogPath());
    }
    for (const std::string& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << text << " not in\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, ADBModuleSetUp, ::testing::ValuesIn(kSetUpCases), CaseName());

class ADBModuleShell : public VirtualAndroidTest {
protected:
    void SetUp() override {
        VirtualAndroidTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Connect());
        m_module = std::make_unique<CADBModule>(Serial().c_str());
        ASSERT_EQ(m_module->CreateLogFile(L"I2C"), 1);
        ASSERT_EQ(m_module->RunADB(), 1);
        ASSERT_EQ(m_module->CheckADBStatus(), 1);
        ASSERT_EQ(m_module->ChangeDir(), 1);
    }
    void TearDown() override {
        // The destructor still talks to the device, so the module has to go before the base class
        // takes its set-up down.
        m_module.reset();
        VirtualAndroidTest::TearDown();
    }
    // A command whose reply comes after `delayMs`, beyond a budget of 20 polls.
    void SendLate(int delayMs) {
        // The delay and the small budget stay in force afterwards. A test that wants the drain to
        // succeed has to raise the budget first.
        Device().Model().SetReplyDelay(delayMs);
        CADBModule::MAX_RETRY_COUNT = 20;
        std::wstring reply;
        m_module->RunCmd(L"echo late");
        EXPECT_EQ(m_module->GetRetString(reply), KV_BB_NO_RESPONSE);
        EXPECT_EQ(m_module->IsTimeout(), 1);
    }
    std::unique_ptr<CADBModule> m_module;
};

TEST_F(ADBModuleShell, ReplyHoldsEchoOutputAndPrompt) {
    std::wstring reply;
    m_module->RunCmd(L"echo hello");
    ASSERT_EQ(m_module->GetRetString(reply), KV_BB_SUCCESS);
    // The terminal echoes the command and ends lines with CR LF. The reply keeps the echo and the
    // prompt, so whoever reads it must look for the output between them.
    EXPECT_EQ(reply, L"echo hello\r\nhello\r\n@droidpipe@# ");
    EXPECT_EQ(m_module->IsTimeout(), 0);
}

TEST_F(ADBModuleShell, CommandWithoutLineFeedGetsOne) {
    std::wstring reply;
    // This command brings its own line feed, while the one in the test above has none; both have
    // to run, and the device sees the same plain line.
    m_module->RunCmd(L"echo one; echo two\n");
    ASSERT_EQ(m_module->GetRetString(reply), KV_BB_SUCCESS);
    EXPECT_NE(reply.find(L"one\r\ntwo\r\n"), std::wstring::npos);
    EXPECT_EQ(Device().Model().Lines().back(), "echo one; echo two");
}

TEST_F(ADBModuleShell, LateReplyTimesOutAndDrainsBeforeTheNextCommand) {
    SendLate(400);
    CADBModule::MAX_RETRY_COUNT = 5000;
    // Waits for the prompt of the late command. Without this step the next GetRetString could stop
    // at that prompt and return the old output.
    EXPECT_EQ(m_module->ClrOutput(), 1);
    Device().Model().SetReplyDelay(0);
    std::wstring reply;
    m_module->RunCmd(L"echo next");
    ASSERT_EQ(m_module->GetRetString(reply), KV_BB_SUCCESS);
    EXPECT_EQ(reply.find(L"late"), std::wstring::npos);
    EXPECT_NE(reply.find(L"next\r\n"), std::wstring::npos);
    EXPECT_EQ(m_module->IsTimeout(), 0);
}

TEST_F(ADBModuleShell, DrainGivesUpWhenNoPromptComes) {
    // Two seconds are far more than twenty polls wait, so the drain runs out as well and reports
    // 0.
    SendLate(2000);
    EXPECT_EQ(m_module->ClrOutput(), 0);
}

TEST_F(ADBModuleShell, UnpluggedDeviceEndsTheShell) {
    Device().Unplug();
    std::wstring reply;
    m_module->RunCmd(L"echo gone");
    EXPECT_EQ(m_module->GetRetString(reply), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(m_module->IsRunning(), 0);
    // The flag stays down: the shell is not restarted.
    Device().Plug();
    EXPECT_EQ(m_module->GetRetString(reply), KV_BB_DEVICE_NOT_RUNNING);
}

TEST_F(ADBModuleShell, LeavingExitsRootThenTheShell) {
    // Copied now, since the log is read after the module is gone.
    const std::string path = m_module->LogPath();
    m_module.reset();
    const std::vector<std::string> lines = Device().Model().Lines();
    ASSERT_GE(lines.size(), 2u);
    // The first exit leaves the root shell that su opened, the second the adb shell below it. The
    // size check above keeps the index from wrapping round.
    EXPECT_EQ(lines[lines.size() - 2], "exit");
    EXPECT_EQ(lines.back(), "exit");
    const std::string log = FileText(path);
    EXPECT_NE(log.find(" Exit ADB Shell"), std::string::npos) << log;
    const std::string last = " Close Log File";
    // Nothing may be written after the closing entry, not even a line feed.
    EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
}

TEST_F(VirtualAndroidTest, AShellThatKeepsItsOwnPromptIsReadByItsLastCharacter) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // This shell ignores the marker typed for it, so replies end at its own prompt, here
    // "kvphone:/sys/kernel/debug/kv-regmap # ", and the log notes the fallback.
    config.fixedPrompt = true;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    CADBModule module(Serial().c_str());
    ASSERT_EQ(module.CreateLogFile(L"I2C"), 1);
    ASSERT_EQ(module.RunADB(), 1);
    ASSERT_EQ(module.CheckADBStatus(), 1);
    ASSERT_EQ(module.ChangeDir(), 1);
    std::wstring reply;
    ASSERT_EQ(module.RunCmd(L"echo hello"), 1);
    ASSERT_EQ(module.GetRetString(reply), KV_BB_SUCCESS);
    EXPECT_EQ(reply, L"echo hello\r\nhello\r\nkvphone:/sys/kernel/debug/kv-regmap # ");
    EXPECT_NE(FileText(module.LogPath()).find(" The root shell keeps its own prompt"), std::string::npos);
}

TEST_F(VirtualAndroidTest, UnknownSerialFailsToStart) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::string log;
    {
        // The host is connected as usual, so the failure comes from the serial alone.
        CADBModule module(L"127.0.0.1:1");
        ASSERT_EQ(module.CreateLogFile(L"I2C"), 1);
        EXPECT_EQ(module.RunADB(), 0);
        log = FileText(module.LogPath());
    }
    EXPECT_NE(log.find("[ERROR]\n"), std::string::npos);
    EXPECT_NE(log.find("]adb -s 127.0.0.1:1 shell failed! (device '127.0.0.1:1' not found)"), std::string::npos) << log;
}

TEST_F(VirtualAndroidTest, NoServerAndNoAdbToStartOneStartsNothing) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Both variables have to exist here, since a std::string cannot be made from a null pointer.
    const std::string path = getenv("PATH"), port = getenv("ANDROID_ADB_SERVER_PORT");
    // Both changes are needed: a running server would make the adb program unnecessary, and a
    // program on the PATH could start a server.
    setenv("PATH", Host().Home().c_str(), 1);
    setenv("ANDROID_ADB_SERVER_PORT", "1", 1);
    CADBModule module(Serial().c_str());
    EXPECT_EQ(module.RunADB(), 0);
    EXPECT_EQ(module.IsRunning(), 0);
    EXPECT_NE(module.Problem().find(L"adb cannot be started"), std::wstring::npos) << KVToNarrow(module.Problem());
    // The environment belongs to the whole process, so later tests need the old values. The checks
    // above are EXPECTs, which let the test reach this point even when they fail.
    setenv("PATH", path.c_str(), 1);
    setenv("ANDROID_ADB_SERVER_PORT", port.c_str(), 1);
}
