// The device-control module on a virtual device through the real adb
// client: shell commands and their output, file transfers as adb
// processes of their own, copies on the device and the remount.
#include "droidpipe/ADBExtModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "shared/KVResult.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

using droidpipe::CADBExtModule;

namespace {

// Drives one device-control module against a virtual device. A test calls Build, runs commands,
// transfers or copies, and then looks at the return code, the text from GetAdbCmdResult, the
// module's log and the lines the device received. Build connects the device first, because the
// module is created on its serial, and TearDown drops the module ahead of the base fixture's
// teardown. What a transfer or copy wrote on the device is checked by running cat there and
// comparing the result.
class ADBExtModuleTest : public VirtualAndroidTest {
protected:
    // Called by the tests instead of SetUp, so that a test can change the configuration first. A
    // failed ASSERT leaves only this method, which is why the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    void Build(vandroid::DeviceConfig config = vandroid::DeviceConfig::Default()) {
        ASSERT_NO_FATAL_FAILURE(Connect(config));
        m_module = std::make_unique<CADBExtModule>(Serial().c_str());
        ASSERT_EQ(m_module->IsADBError(), 0) << Log();
    }
    void TearDown() override {
        m_module.reset();
        VirtualAndroidTest::TearDown();
    }
    // Gives an empty text while there is no module, so it can be used in the failure message
    // inside Build.
    std::string Log() const { return m_module ? FileText(m_module->LogPath()) : std::string(); }
    std::wstring Result() const {
        // The pointer is null until a command has succeeded, and a wstring cannot be built from
        // null, so that case gets a visible text of its own.
        const wchar_t* result = m_module->GetAdbCmdResult();
        return result ? result : L"(null)";
    }
    std::vector<std::string> Lines() { return Device().Model().Lines(); }
    // Looks for the whole line, so the quoting of a command has to match exactly.
    bool Sent(const std::string& line) {
        const std::vector<std::string> lines = Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::unique_ptr<CADBExtModule> m_module;
    TempDir m_local;
};

}  // namespace

TEST_F(ADBExtModuleTest, PromptCharactersInTheCommandOrItsOutputAreData) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // Shell prompts end in a dollar or hash sign and a blank. A reader that searched for one would
    // cut this value off at the hash.
    config.properties["kv.price"] = "cost $5 # net";
    ASSERT_NO_FATAL_FAILURE(Build(config));
    // The single quotes keep the device's shell from expanding $b, so the dollar sign really
    // arrives in the output.
    ASSERT_EQ(m_module->RunAdbCmd(L"echo 'a$b'; echo 'c#d'"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"a$b\r\nc#d\r\n");
    ASSERT_EQ(m_module->RunAdbCmd(L"getprop kv.price"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"cost $5 # net\r\n");
    ASSERT_EQ(m_module->RunAdbCmd(L"echo next"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"next\r\n") << "nothing of the earlier replies is left over";
}

TEST_F(ADBExtModuleTest, AStreamingCommandEndsWithNoResponseWithinItsDeadline) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // Set after Build, so the module was still set up with the normal deadline.
    droidpipe::CADBModule::MAX_RETRY_COUNT = 200;  // a deadline of 200 ms
    // Should the wait never end, the device goes after 5 s, which ends it.
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        // Polls the flag in 500 steps of 10 ms, so the thread ends soon after the command returns
        // instead of sleeping through the whole 5 s.
        for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned) Device().Unplug();
    });
    const auto start = std::chrono::steady_clock::now();
    // logcat keeps printing and does not come back to the prompt, so the deadline has to hold even
    // though output goes on arriving.
    const int result = m_module->RunAdbCmd(L"logcat");
    const auto took = std::chrono::steady_clock::now() - start;
    // Set before the join; otherwise the watchdog would use up its 5 s and unplug the device.
    returned = true;
    watchdog.join();
    EXPECT_EQ(result, KV_BB_NO_RESPONSE);
    // The limit lies between the 200 ms deadline and the watchdog's 5 s, so a wait that only the
    // unplug ended fails here.
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_NE(Log().find("ErrCode: KV_BB_NO_RESPONSE"), std::string::npos);
}

TEST_F(ADBExtModuleTest, ACommandWithAControlCharacterIsNotTyped) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const size_t before = Lines().size();
    // Character 0x15 is Ctrl-U, which a terminal takes as erasing the line so far: typed as it is,
    // it would leave reboot as the command.
    EXPECT_EQ(m_module->RunAdbCmd(L"echo a\x15reboot"), KV_BB_BAD_PARAMETER);
    // Character 0x03 is Ctrl-C. The literal is split after it because a hex escape takes in all
    // hex digits that follow, and the b would become part of it.
    EXPECT_EQ(m_module->AdbCopy(L"/sdcard/a\x03" L"b", L"/sdcard/c"), KV_BB_BAD_PARAMETER);
    // An unchanged number of lines shows that both calls were refused before anything reached the
    // shell.
    EXPECT_EQ(Lines().size(), before) << ::testing::PrintToString(Lines());
    EXPECT_TRUE(Device().IsPlugged());
    ASSERT_EQ(m_module->RunAdbCmd(L"echo still here"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"still here\r\n");
}

TEST_F(ADBExtModuleTest, ACommandsOutputIsItsLinesWithoutEchoAndPrompt) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(m_module->GetAdbCmdResult(), nullptr) << "no command ran yet";
    ASSERT_EQ(m_module->RunAdbCmd(L"echo one; echo two"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"one\r\ntwo\r\n");
    // A command that prints nothing replaces the earlier result with an empty text; the pointer is
    // not null.
    ASSERT_EQ(m_module->RunAdbCmd(L"true"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"") << "a command without output";
    // The shell is root, in its start folder, not the driver's.
    ASSERT_EQ(m_module->RunAdbCmd(L"whoami; pwd"), KV_BB_SUCCESS);
    // Only the first line is fixed. The folder is left open, except that it must not be the
    // driver's, whose path contains kv-regmap.
    EXPECT_EQ(Result().substr(0, 6), L"root\r\n");
    EXPECT_EQ(Result().find(L"kv-regmap"), std::wstring::npos);
    EXPECT_NE(Log().find("] (S)  ADBCmd => Command: echo one; echo two"), std::string::npos) << Log();
}

TEST_F(ADBExtModuleTest, AFailingCommandStillSucceedsWithItsMessage) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // The return code says that the shell answered, not how the command exited: cat fails here and
    // its message arrives as ordinary output.
    ASSERT_EQ(m_module->RunAdbCmd(L"cat /no/such/file"), KV_BB_SUCCESS);
    EXPECT_NE(Result().find(L"No such file or directory"), std::wstring::npos) << Result();
}

TEST_F(ADBExtModuleTest, AFailedCommandKeepsThePreviousResult) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(m_module->RunAdbCmd(L"echo kept"), KV_BB_SUCCESS);
    Device().Unplug();
    // The stored result is replaced only on success, so the text of the earlier echo must still be
    // readable after this failure.
    EXPECT_EQ(m_module->RunAdbCmd(L"echo lost"), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(Result(), L"kept\r\n");
    EXPECT_NE(Log().find("ErrCode: KV_BB_DEVICE_NOT_RUNNING\n"), std::string::npos);
    EXPECT_NE(Log().find("] (F)  ADBCmd => Command: echo lost"), std::string::npos) << Log();
}

TEST_F(ADBExtModuleTest, PushAndPullPathsWithBlanksAsOneArgumentEach) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // Both the folder and the file name contain a blank; split there, adb would be given more than
    // the two paths.
    const std::string local = m_local.Write("my files/first image.bin", "0123456789\n");
    ASSERT_EQ(m_module->AdbPush(KVToWide(local).c_str(), L"/data/local/tmp/an image.bin"), KV_BB_SUCCESS) << Log();
    ASSERT_EQ(m_module->RunAdbCmd(L"cat '/data/local/tmp/an image.bin'"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"0123456789\r\n");
    const std::string back = m_local.File("my files/pulled back.bin");
    ASSERT_EQ(m_module->AdbPull(L"/data/local/tmp/an image.bin", KVToWide(back).c_str()), KV_BB_SUCCESS) << Log();
    // The pulled file is compared byte for byte and keeps its plain newline, while the same
    // content read through the shell above ends in a carriage return and newline.
    EXPECT_EQ(TempDir::Read(back), "0123456789\n");
    const std::string log = Log();
    EXPECT_NE(log.find("] (S) ADBPush => Local: " + local + ", Remote: /data/local/tmp/an image.bin"), std::string::npos) << log;
    EXPECT_NE(log.find("] (S) ADBPull => Remote: /data/local/tmp/an image.bin, Local: " + back), std::string::npos) << log;
}

TEST_F(ADBExtModuleTest, APathThatLooksLikeAnOptionIsAPath) {
    ASSERT_NO_FATAL_FAILURE(Build());
    std::filesystem::create_directories(m_local.File("work"));
    const std::string cwd = std::filesystem::current_path().string();
    // The path can begin with the dash only if it is relative, so the working folder is changed
    // for the push. It belongs to the whole process and is put back before the ASSERT, which would
    // leave the test early on a failure.
    std::filesystem::current_path(m_local.File("work"));
    m_local.Write("work/-a", "dash\n");
    const int pushed = m_module->AdbPush(L"-a", L"/data/local/tmp/dash.txt");
    std::filesystem::current_path(cwd);
    ASSERT_EQ(pushed, KV_BB_SUCCESS) << Log();
    ASSERT_EQ(m_module->RunAdbCmd(L"cat /data/local/tmp/dash.txt"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"dash\r\n");
}

struct MissingFileCase {
    const char* what;
    bool statV2;  // the device's sync protocol: newer clients then word a missing file differently
};

class PullOfAMissingFile : public ADBExtModuleTest, public ::testing::WithParamInterface<MissingFileCase> {};

TEST_P(PullOfAMissingFile, FailsWhateverTheClientsWording) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    if (!GetParam().statV2) std::erase(config.features, std::string("stat_v2"));
    ASSERT_NO_FATAL_FAILURE(Build(config));
    const std::string local = m_local.File("never.bin");
    EXPECT_EQ(m_module->AdbPull(L"/sdcard/missing.bin", KVToWide(local).c_str()), KV_BB_BAD_PARAMETER);
    // The failed pull must not leave an empty or partial local file behind.
    EXPECT_FALSE(std::filesystem::exists(local));
    const std::string log = Log();
    // The log has the same wording in both cases, also where the client itself says that the file
    // does not exist.
    EXPECT_NE(log.find("[ERROR]\nErrCode: No such file or directory\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] (F) ADBPull => Remote: /sdcard/missing.bin"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Cases, PullOfAMissingFile,
                         ::testing::Values(MissingFileCase{"No such file or directory", true},
                                           MissingFileCase{"does not exist", false}),
                         CaseName());

TEST_F(ADBExtModuleTest, PushOfAMissingFileFails) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(m_module->AdbPush(KVToWide(m_local.File("absent.bin")).c_str(), L"/sdcard/absent.bin"), KV_BB_BAD_PARAMETER);
    EXPECT_NE(Log().find("ErrCode: No such file or directory\n"), std::string::npos) << Log();
}

TEST_F(ADBExtModuleTest, ATransferAdbRefusesIsAFailure) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // The shell user may not write /system: adb fails with its own message.
    const std::string local = m_local.Write("image.bin", "x");
    EXPECT_EQ(m_module->AdbPush(KVToWide(local).c_str(), L"/system/image.bin"), KV_BB_BAD_PARAMETER);
    const std::string log = Log();
    // A message the module has no wording of its own for is logged as adb gave it. Only its fixed
    // beginning is checked, since the rest is up to the client.
    EXPECT_NE(log.find("[ERROR]\nErrCode: adb: error: "), std::string::npos) << log;
    EXPECT_NE(log.find("] (F) ADBPush => Local: "), std::string::npos) << log;
}

TEST_F(ADBExtModuleTest, AnAdbThatCannotStartFailsTheTransfer) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const std::string local = m_local.Write("image.bin", "x");
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    const std::string path = getenv("PATH");
    // The temporary folder holds just image.bin, so the search for adb through PATH finds nothing.
    setenv("PATH", m_local.Path().c_str(), 1);
    const int pushed = m_module->AdbPush(KVToWide(local).c_str(), L"/sdcard/image.bin");
    const int pulled = m_module->AdbPull(L"/sdcard/image.bin", KVToWide(m_local.File("back.bin")).c_str());
    // Restored ahead of the checks, as PATH belongs to the whole process and later tests start adb
    // through it.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(pushed, KV_BB_BAD_PARAMETER);
    EXPECT_EQ(pulled, KV_BB_BAD_PARAMETER);
    EXPECT_NE(Log().find("ErrCode: adb cannot be started\n"), std::string::npos) << Log();
}

TEST_F(ADBExtModuleTest, CopyQuotesBothPathsForTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(m_module->RunAdbCmd(L"echo copied > '/sdcard/a b.txt'"), KV_BB_SUCCESS);
    ASSERT_EQ(m_module->AdbCopy(L"/sdcard/a b.txt", L"/sdcard/it's; reboot"), KV_BB_SUCCESS) << Log();
    // Inside single quotes an apostrophe is written by closing the quotes, adding an escaped one
    // and opening them again: it's becomes it'\''s. Without the quoting, the semicolon would end
    // dd and run reboot as a command of its own.
    EXPECT_TRUE(Sent("dd if='/sdcard/a b.txt' of='/sdcard/it'\\''s; reboot'"));
    EXPECT_TRUE(Device().IsPlugged());
    // Double quotes here, because the file name itself contains an apostrophe.
    ASSERT_EQ(m_module->RunAdbCmd(L"cat \"/sdcard/it's; reboot\""), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"copied\r\n");
    EXPECT_NE(Log().find("] (S) ADBCopy => Source: /sdcard/a b.txt, Destination: /sdcard/it's; reboot"),
              std::string::npos) << Log();
}

TEST_F(ADBExtModuleTest, CopyFailuresAreNamed) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(m_module->AdbCopy(L"/sdcard/none.txt", L"/sdcard/copy.txt"), KV_BB_BAD_PARAMETER);
    EXPECT_NE(Log().find("ErrCode: No such file or directory\n"), std::string::npos) << Log();
    ASSERT_EQ(m_module->RunAdbCmd(L"echo x > /sdcard/one.txt"), KV_BB_SUCCESS);
    // The source exists this time, so the failure comes from the destination: /system is not
    // writable without a remount. Both failures return the same code, and only the log tells them
    // apart.
    EXPECT_EQ(m_module->AdbCopy(L"/sdcard/one.txt", L"/system/one.txt"), KV_BB_BAD_PARAMETER);
    EXPECT_NE(Log().find("ErrCode: Destination cannot be opened for write\n"), std::string::npos) << Log();
}

TEST_F(ADBExtModuleTest, RemountMakesTheSystemPartitionWritable) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_FALSE(Device().Model().SystemWritable());
    ASSERT_EQ(m_module->AdbRemount(), KV_BB_SUCCESS);
    EXPECT_TRUE(Sent("mount -o rw,remount /system"));
    EXPECT_TRUE(Device().Model().SystemWritable());
    ASSERT_EQ(m_module->RunAdbCmd(L"echo x > /sdcard/one.txt"), KV_BB_SUCCESS);
    // CopyFailuresAreNamed makes the same copy without a remount and is refused; here it has to
    // succeed.
    EXPECT_EQ(m_module->AdbCopy(L"/sdcard/one.txt", L"/system/one.txt"), KV_BB_SUCCESS) << Log();
    EXPECT_NE(Log().find("] (S) ADBRemount"), std::string::npos);
}

TEST_F(ADBExtModuleTest, NullArgumentsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const size_t before = Lines().size();
    EXPECT_EQ(m_module->RunAdbCmd(nullptr), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_module->AdbCopy(nullptr, L"/sdcard/x"), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_module->AdbPush(L"/tmp/x", nullptr), KV_BB_BAD_PARAMETER);
    // The null arguments are turned down before a line is typed on the device.
    EXPECT_EQ(Lines().size(), before);
}

TEST_F(ADBExtModuleTest, ALineStartingWithAdbsEscapeIsSentAsItIs) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // "~." at the start of a line would make an adb client with its escape
    // character on hang up the shell.
    ASSERT_EQ(m_module->RunAdbCmd(L"~."), KV_BB_SUCCESS);
    // The device must receive the two characters unchanged. That the shell knows no such command
    // does not matter, since a command that fails still counts as answered.
    EXPECT_TRUE(Sent("~."));
    EXPECT_EQ(m_module->IsRunning(), 1);
    ASSERT_EQ(m_module->RunAdbCmd(L"echo still here"), KV_BB_SUCCESS);
    EXPECT_EQ(Result(), L"still here\r\n");
}
