// One device connected by more than one process: this test process and
// droidpipe-peer, each with its own copy of the library, counting the
// device's connections together through the shared objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "droidpipe/ConnectionCount.h"
#include "droidpipe/DefaultSerialArea.h"
#include "droidpipe/DroidpipeExports.h"
#include "droidpipe/SharedObjectFolder.h"
#include "tests/droidpipe/PeerProcess.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/TempDir.h"

using namespace droidpipe;

namespace {

const std::string kLibrary = OMNIBURN_BIN_DIR "/libDroidpipe.so";

class SharedDevice : public VirtualAndroidTest {
protected:
    void SetUp() override {
        VirtualAndroidTest::SetUp();
        setenv("DROIDPIPE_SHM_DIR", m_shared.Path().c_str(), 1);
    }
    void TearDown() override {
        if (m_board) DisconnectBridgeBoard(m_board);
        VirtualAndroidTest::TearDown();
        unsetenv("DROIDPIPE_SHM_DIR");
    }
    // A peer with the library loaded and board 0 connected.
    void PeerConnects(PeerProcess& peer, const std::string& library = kLibrary) {
        ASSERT_TRUE(peer.Started());
        ASSERT_EQ(peer.Ask("load " + library), "loaded");
        ASSERT_EQ(peer.Ask("count"), "1");
        ASSERT_EQ(peer.Ask("connect 0"), "connected");
    }
    void Connects() {
        ASSERT_EQ(GetBoardCount(), 1);
        m_board = ConnectBridgeBoard(0);
        ASSERT_NE(m_board, nullptr);
    }
    void Disconnects() {
        ASSERT_EQ(DisconnectBridgeBoard(m_board), 1);
        m_board = nullptr;
    }
    int Count() { return CConnectionCount::Peek(Serial()); }
    std::string CacheMode() {
        const auto& driver = Device().Model().Driver();
        return driver.CacheModes()[driver.Slaves()[0]->cacheMode];
    }
    int Sent(const std::string& line) {
        const std::vector<std::string> lines = Device().Model().Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    TempDir m_shared;
    IKVBridgeBoard* m_board = nullptr;
};

}  // namespace

TEST_F(SharedDevice, TwoProcessesSwitchTheCacheOffOnceAndBackAfterTheSecondLeaves) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Connects());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Sent("echo 0 > '0-0040/cache_mode'"), 1) << "switched off once";
    EXPECT_EQ(CacheMode(), "CACHE_DISABLE");
    ASSERT_NO_FATAL_FAILURE(Disconnects());
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(CacheMode(), "CACHE_DISABLE") << "the peer still has the device";
    EXPECT_EQ(peer.Ask("disconnect"), "1");
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
    EXPECT_EQ(Sent("echo 1 > '0-0040/cache_mode'"), 1);
}

TEST_F(SharedDevice, ACrashedSecondProcessDoesNotLeaveTheCacheOff) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Connects());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
    ASSERT_EQ(Count(), 2);
    peer.Kill();
    EXPECT_EQ(Count(), 1) << "the dead process no longer counts";
    ASSERT_NO_FATAL_FAILURE(Disconnects());
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
}

TEST_F(SharedDevice, TheNextConnectionAfterACrashedOnlyOneIsTheFirstAgain) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    {
        PeerProcess peer;
        ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
        peer.Kill();
    }
    EXPECT_EQ(CacheMode(), "CACHE_DISABLE") << "nobody was left to switch it back";
    EXPECT_EQ(Count(), 0);
    ASSERT_NO_FATAL_FAILURE(Connects());
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Sent("echo 0 > '0-0040/cache_mode'"), 2);
    ASSERT_NO_FATAL_FAILURE(Disconnects());
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
}

TEST_F(SharedDevice, UnloadingTheLibraryReleasesTheBoardsLeftConnected) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
    ASSERT_EQ(Count(), 1);
    const int exitsBefore = Sent("exit");
    EXPECT_EQ(peer.Ask("unload"), "unloaded");
    EXPECT_EQ(Sent("exit") - exitsBefore, 6) << "each of the three shells: the root shell, then adb's";
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
    EXPECT_EQ(peer.Ask("quit"), "bye");
}

TEST_F(SharedDevice, AProcessThatEndsReleasesItsBoards) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
    EXPECT_EQ(peer.Ask("quit"), "bye");
    ASSERT_TRUE(peer.WaitForEnd(10000));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
}

TEST_F(SharedDevice, TheDefaultSerialAreaPutsItsDeviceFirst) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    vandroid::VirtualDevice other;
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(Host().Connect(other.Serial())) << Host().Error();
    ASSERT_TRUE(CDefaultSerialArea::Write(other.Serial()));
    PeerProcess peer;
    ASSERT_EQ(peer.Ask("load " + kLibrary), "loaded");
    EXPECT_EQ(TempDir::Read(SharedObjectPath(L"KORVANE_DEFAULT_ANDROID_SERIAL-MapFile")), std::string(512, '\0'))
        << "loading the library cleared it";
    ASSERT_EQ(peer.Ask("count"), "2");
    const std::string first = peer.Ask("info 0"), second = peer.Ask("info 1");
    ASSERT_TRUE((first == other.Serial() && second == Device().Serial()) ||
                (first == Device().Serial() && second == other.Serial()))
        << first << " " << second;
    ASSERT_TRUE(CDefaultSerialArea::Write(second));
    EXPECT_EQ(peer.Ask("info 0"), second);
    EXPECT_EQ(peer.Ask("info 1"), first);
    EXPECT_EQ(peer.Ask("info 2"), "null");
}

namespace {

// The library copied into a folder of its own, with a Droidpipe.ini beside it.
class OwnSettings : public SharedDevice {
protected:
    std::string LibraryWith(const std::string& settings) {
        const std::string library = m_folder.File("libDroidpipe.so");
        std::filesystem::copy_file(kLibrary, library);
        m_folder.Write("Droidpipe.ini", "[MAIN]\n" + settings);
        return library;
    }
    std::vector<std::string> Logs() {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(Host().Home() + "/Documents/Korvane/Droidpipe", ignored))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempDir m_folder;
};

}  // namespace

TEST_F(OwnSettings, LogDataZeroWritesNoLogFile) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer, LibraryWith("LogData=0\n")));
    EXPECT_TRUE(Logs().empty());
    EXPECT_EQ(peer.Ask("disconnect"), "1");
    EXPECT_TRUE(Logs().empty());
}

TEST_F(OwnSettings, TheDefaultsWriteALogPerModule) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer, LibraryWith("")));
    EXPECT_EQ(Logs().size(), 3u);
}

TEST_F(OwnSettings, RunSuCmdZeroKeepsTheShellsAsTheyCome) {
    vandroid::DeviceConfig rootDaemon = vandroid::DeviceConfig::Default();
    rootDaemon.rootAdbd = true;
    ASSERT_NO_FATAL_FAILURE(Connect(rootDaemon));
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer, LibraryWith("RunSuCmd=0\nSuCmd=never used\n")));
    // The listing's probe ran before any board read the file, with the built-in "su".
    EXPECT_EQ(Sent("su"), 1);
    EXPECT_EQ(Sent("never used"), 0);
    EXPECT_EQ(peer.Ask("count"), "1");
    EXPECT_EQ(Sent("su"), 1) << "the file's settings hold for the process from now on";
}

TEST_F(OwnSettings, WithoutRootTheDriverCannotBeReached) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerProcess peer;
    ASSERT_EQ(peer.Ask("load " + LibraryWith("RunSuCmd=0\n")), "loaded");
    ASSERT_EQ(peer.Ask("count"), "1");
    EXPECT_EQ(peer.Ask("connect 0"), "null");
    EXPECT_EQ(Sent("su"), 1) << "only the listing's probe switched to root";
    EXPECT_EQ(Count(), 0);
}

TEST_F(OwnSettings, TheCommandsComeFromTheFile) {
    vandroid::DeviceConfig unmounted = vandroid::DeviceConfig::Default();
    unmounted.debugfsMounted = false;
    ASSERT_NO_FATAL_FAILURE(Connect(unmounted));
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(
        peer, LibraryWith("ChkMntDebugCmd=cat /proc/mounts\nMountDebugCmd=mount -t debugfs none /sys/kernel/debug\n"
                          "ChkDirCmd=cd /sys/kernel/debug/kv-regmap && pwd\n")));
    EXPECT_EQ(Sent("cat /proc/mounts"), 3) << "each module's shell";
    EXPECT_EQ(Sent("cd /sys/kernel/debug/kv-regmap && pwd"), 2) << "not the device-control module";
}
