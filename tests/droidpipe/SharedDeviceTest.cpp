// One device connected by more than one process: this test process and
// droidpipe-peer, each with its own copy of the library, counting the
// device's connections together through the shared objects.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "droidpipe/ADBBoard.h"
#include "droidpipe/ADBI2CModule.h"
#include "droidpipe/BridgeInfo.h"
#include "droidpipe/ConnectionCount.h"
#include "droidpipe/DeviceLock.h"
#include "droidpipe/DefaultSerialArea.h"
#include "droidpipe/DroidpipeExports.h"
#include "droidpipe/SharedObjectFolder.h"
#include "tests/droidpipe/PeerProcess.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

using namespace droidpipe;

namespace {

const std::string kLibrary = OMNIBURN_BIN_DIR "/libDroidpipe.so";

// Points DROIDPIPE_SHM_DIR at a folder of the test's own, so this process and the peers it starts
// share one set of objects. Tests call Connect for the device first, then Connects for this
// process and PeerConnects for the other.
class SharedDevice : public VirtualAndroidTest {
protected:
    void SetUp() override {
        VirtualAndroidTest::SetUp();
        m_shm.emplace("DROIDPIPE_SHM_DIR", m_shared.Path().string());
    }
    // The board goes first, while its device, the adb server and the shared folder's setting are
    // still there. m_board is null when a test has disconnected it or never connected.
    void TearDown() override {
        if (m_board) DisconnectBridgeBoard(m_board);
        VirtualAndroidTest::TearDown();
        m_shm.reset();
    }
    // A peer with the library loaded and board 0 connected.
    void PeerConnects(PeerProcess& peer, const std::string& library = kLibrary) {
        // A failed ASSERT only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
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
    // Peek reads the count without adding to it: with only the peer connected the tests expect 1,
    // not 2.
    int Count() { return CConnectionCount::Peek(Identity()); }
    std::string CacheMode() {
        // The device's shell threads change it under the model's lock.
        std::lock_guard lock(Device().Model().Mutex());
        const auto& driver = Device().Model().Driver();
        return driver.CacheModes()[driver.Slaves()[0]->cacheMode];
    }
    // Counts whole lines that match exactly, from this process's shells and the peer's alike, so
    // totals include earlier steps of the test.
    int Sent(const std::string& line) {
        const std::vector<std::string> lines = Device().Model().Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    std::vector<std::string> SharedFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_shared.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Writes `length` bytes of a pattern at `reg` of slave 0x40 and reads
    // them back, `times` times; the number of reads that came back different.
    int Hammer(unsigned reg, unsigned length, unsigned times, int& failures) {
        // failures is added to and not reset, so one variable can cover several calls. A round
        // whose write or read fails counts there and not as a mismatch.
        IKVI2CModule* i2c = m_board->GetI2CModule();
        int mismatches = 0;
        for (unsigned k = 0; k < times; ++k) {
            __I2CTRANSACTION write{};
            write.slaveAddr = 0x40;
            write.regAddrLen = 1;
            write.regAddr = reg;
            write.dataLen = static_cast<uint16_t>(length);
            // Each round shifts the pattern by 13, so a read that returns the previous round's
            // bytes is noticed: the first byte is 0xA5 in round 0 and 0xA8 in round 1. The pattern
            // repeats only after 256 rounds.
            for (unsigned i = 0; i < length; ++i) write.data[i] = static_cast<uint8_t>((k * 13 + i) ^ 0xA5);
            __I2CTRANSACTION read = write;
            // Without this the copy already holds the expected bytes, and a read that filled in
            // nothing would pass.
            std::memset(read.data, 0, sizeof read.data);
            if (i2c->I2CHLWrite(0, &write) != KV_BB_SUCCESS || i2c->I2CHLRead(0, &read) != KV_BB_SUCCESS) ++failures;
            else if (std::memcmp(write.data, read.data, length) != 0) ++mismatches;
        }
        return mismatches;
    }

    TempDir m_shared;
    std::optional<ScopedEnvironment> m_shm;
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
    // The process that connected first leaves first, so the cache must be switched back by the
    // peer: the last to leave does it, whoever switched it off.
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
    // Killed, the peer runs none of its own release code, so the count has to drop without its
    // help. If it still counted, the disconnect below would leave 1 and the cache off.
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
    // One from the dead peer and one from this process, which counts as first and so switches off
    // a cache that is already off.
    EXPECT_EQ(Sent("echo 0 > '0-0040/cache_mode'"), 2);
    ASSERT_NO_FATAL_FAILURE(Disconnects());
    // The mode found on connecting was CACHE_DISABLE, so what comes back is not simply the mode
    // that was found.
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
    // The peer is still running here, so it is the unload that released the board, not the end of
    // the process.
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
    EXPECT_EQ(peer.Ask("quit"), "bye");
}

TEST_F(SharedDevice, AProcessThatEndsReleasesItsBoards) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
    EXPECT_EQ(peer.Ask("quit"), "bye");
    // The answer comes while the process still runs, so the release is checked only after the
    // wait.
    ASSERT_TRUE(peer.WaitForEnd(10000));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
}

TEST_F(SharedDevice, TheDefaultSerialAreaPutsItsDeviceFirst) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    vandroid::VirtualDevice other;
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(Host().Connect(other.Serial())) << Host().Error();
    // Written before the peer's first use, so that use has something to clear; the order of the
    // first two answers is then left open.
    ASSERT_TRUE(CDefaultSerialArea::Write(other.Serial()));
    PeerProcess peer;
    ASSERT_EQ(peer.Ask("load " + kLibrary), "loaded");
    ASSERT_EQ(peer.Ask("count"), "2");
    const std::string first = peer.Ask("info 0"), second = peer.Ask("info 1");
    const std::string area = SharedObjectPath(L"KORVANE_DEFAULT_ANDROID_SERIAL-MapFile", ESharedBy::User);
    EXPECT_EQ(TempDir::Read(area).substr(0, 512), std::string(512, '\0')) << "its first use cleared it";
    ASSERT_TRUE((first == other.Serial() && second == Device().Serial()) ||
                (first == Device().Serial() && second == other.Serial()))
        << first << " " << second;
    // With the listing A, B, writing B makes the answers B, A. The peer is not asked to count
    // again, so the area must be looked at when a device is asked for.
    ASSERT_TRUE(CDefaultSerialArea::Write(second));
    EXPECT_EQ(peer.Ask("info 0"), second);
    EXPECT_EQ(peer.Ask("info 1"), first);
    EXPECT_EQ(peer.Ask("info 2"), "null");
}

TEST_F(SharedDevice, TwoProcessesHammeringOneDeviceNeverReadEachOthersBytes) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Connects());
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
    // Send does not wait for the answer, so both processes transfer at once; Answer collects the
    // peer's result after this side has finished.
    peer.Send("hammer 128 8 150");
    int failures = 0;
    EXPECT_EQ(Hammer(0x00, 64, 60, failures), 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(peer.Answer(), "0 0") << "failures and mismatches of the peer";
}

// One phone reached under two adb serials (on USB and over `adb tcpip`) is
// one board, with one lock and one count: a process on each serial,
// hammering the same registers, never reads the other's bytes.
TEST_F(SharedDevice, TwoSerialsOfOneDeviceAreOneBoardWithOneLock) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(Device().AlsoListen()) << Device().Error();
    ASSERT_TRUE(Host().Connect(Device().SecondSerial())) << Host().Error();
    PeerProcess peer;
    // PeerConnects expects a count of 1 although adb now has two serials, so it also checks that
    // the listing folds them into one board.
    ASSERT_NO_FATAL_FAILURE(PeerConnects(peer));
    const std::string used = peer.Ask("info 0");
    ASSERT_TRUE(used == Device().Serial() || used == Device().SecondSerial()) << used;
    // This process goes through the serial the listing did not choose.
    const std::string other = used == Device().Serial() ? Device().SecondSerial() : Device().Serial();
    // Built directly because ConnectBridgeBoard goes by the listing, where the other serial has no
    // number of its own.
    auto direct = std::make_unique<CADBBoard>(NewBridgeInfo(other, 0));
    ASSERT_EQ(direct->IsADBError(), 0) << direct->Problem();
    EXPECT_EQ(direct->Identity(), Identity());
    EXPECT_EQ(Count(), 2) << "both serials count as the one device";
    EXPECT_EQ(Sent("echo 0 > '0-0040/cache_mode'"), 1) << "its cache switched off once";
    // Lent to the fixture for Hammer only; direct keeps ownership. It is set back to null below,
    // or TearDown would disconnect a board already destroyed.
    m_board = direct.get();
    peer.Send("hammer 128 8 150");
    int failures = 0;
    EXPECT_EQ(Hammer(0x00, 64, 60, failures), 0);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(peer.Answer(), "0 0") << "failures and mismatches of the peer";
    m_board = nullptr;
}

// A lock held by another user's live process: the transfer waits, gives
// up with KV_BB_BUS_BUSY, and the log names the holder.
TEST_F(SharedDevice, ATransferWaitingForAnotherUsersProcessNamesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "running a process as another user needs root";
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Connects());
    // Changed only after connecting, so the short wait applies to the transfer under test. The log
    // line expected below quotes the same 50.
    CADBModule::LOCK_WAIT_TIME = 50;
    // ready carries the child's verdict to this process. Nothing is written to hold, so the child
    // blocks on it and keeps the lock until it is killed.
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The group goes first: once the user is no longer root, the group can no longer be
        // changed.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // Made after the change of user, so the lock is taken as nobody. Acquire(0) can succeed at
        // once because an idle connected board does not hold it.
        CDeviceLock lock(Identity());
        const char answer = lock.Acquire(0) == CDeviceLock::Result::Held ? 'y' : 'n';
        (void)!write(ready[1], &answer, 1);
        char any;
        (void)!read(hold[0], &any, 1);
        // _exit skips the exit handlers and static destructors the child inherited from the test
        // process.
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    IKVI2CModule* i2c = m_board->GetI2CModule();
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x40, 0x10), KV_BB_BUS_BUSY);
    const std::string log = TempDir::Read(dynamic_cast<CADBI2CModule*>(i2c)->LogPath());
    EXPECT_NE(log.find("KV_BB_BUS_BUSY: process " + std::to_string(holder) + " (user nobody) held the device for 50 ms"),
              std::string::npos)
        << log;
    kill(holder, SIGKILL);
    // Waiting for the end makes sure the holder is really gone before the next transfer tries the
    // lock.
    waitpid(holder, nullptr, 0);
    EXPECT_GE(i2c->I2CGetByteData(0, 0x40, 0x10), 0) << "its process gone, so is the lock";
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
}

TEST_F(SharedDevice, SharedObjectsAreMadeOnFirstUseAndGoWithTheLastUser) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    PeerProcess peer;
    ASSERT_EQ(peer.Ask("load " + kLibrary), "loaded");
    EXPECT_EQ(SharedFiles(), std::vector<std::string>{}) << "loading the library makes nothing";
    ASSERT_EQ(peer.Ask("count"), "1");
    EXPECT_EQ(peer.Ask("info 0"), Device().Serial());
    EXPECT_FALSE(SharedFiles().empty()) << "the default-serial area, asked for the first device";
    EXPECT_EQ(peer.Ask("unload"), "unloaded");
    EXPECT_EQ(SharedFiles(), std::vector<std::string>{}) << "the last user of the library left";
}

TEST_F(SharedDevice, ASecondUserListsAndUsesTheDeviceWhileTheFirstHoldsIt) {
    if (geteuid() != 0) GTEST_SKIP() << "running a process as another user needs root";
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(Connects());
    int failures = 0;
    ASSERT_EQ(Hammer(0x10, 4, 3, failures), 0);
    // The shared folder is like /dev/shm: everybody's, sticky.
    ASSERT_EQ(chmod(m_shared.Path().c_str(), 01777), 0);
    TempDir home;
    ASSERT_EQ(chown(home.Path().c_str(), 65534, 65534), 0);
    // setpriv drops the user, the group and extra groups; env replaces only HOME and
    // XDG_CONFIG_HOME. DROIDPIPE_SHM_DIR passes through, so both users meet in one folder.
    PeerProcess nobody({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                        "HOME=" + home.Path().string(), "XDG_CONFIG_HOME=" + home.File(".config")});
    ASSERT_NO_FATAL_FAILURE(PeerConnects(nobody));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(nobody.Ask("hammer 32 4 5"), "0 0");
    EXPECT_EQ(nobody.Ask("disconnect"), "1");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(CacheMode(), "CACHE_DISABLE") << "the first user still has the device";
    EXPECT_EQ(Hammer(0x10, 4, 3, failures), 0);
    EXPECT_EQ(failures, 0);
}

// The steps go to one peer in order, so each acts on the state the earlier ones left.
struct ThreadCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> steps;  // command, answer
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.what; }

class ThreadsThatCannotStart : public SharedDevice, public ::testing::WithParamInterface<ThreadCase> {};

TEST_P(ThreadsThatCannotStart, FailTheCallInsteadOfEndingTheProcess) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The loader reads LD_PRELOAD when a program starts, so it is set only while the peer starts
    // and this process is left alone. The optional lets the peer outlive that block.
    std::optional<PeerProcess> started;
    {
        ScopedEnvironment preload("LD_PRELOAD", OMNIBURN_TEST_BIN_DIR "/libFailingThreads.so");
#if defined(__SANITIZE_ADDRESS__)
        // A sanitized peer wants its runtime first; the preloaded library comes before it.
        const char* options = getenv("ASAN_OPTIONS");
        ScopedEnvironment asan("ASAN_OPTIONS", std::string(options ? options : "") + ":verify_asan_link_order=0");
#endif
        started.emplace();
    }
    PeerProcess& peer = *started;
    ASSERT_EQ(peer.Ask("load " + kLibrary), "loaded");
    for (const auto& [command, answer] : GetParam().steps) EXPECT_EQ(peer.Ask(command), answer) << command;
    // The peer can only answer if it is still alive, which is the point of the test.
    EXPECT_EQ(peer.Ask("quit"), "bye");
}

// Where "threads fail" stands decides what is hit: before the listing, the probes fail; after it,
// the device is already probed and only the connection has to do without helper threads, which it
// can.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadsThatCannotStart, ::testing::Values(
    // Listed on a thread whose probe threads cannot start: an unprobed
    // device is not responding, keeps its number and cannot be connected.
    ThreadCase{"probes of the listing",
               {{"threads fail", "armed"}, {"count elsewhere", "1"}, {"connect 0", "null"}}},
    ThreadCase{"helpers of the modules", {{"count", "1"}, {"threads fail", "armed"}, {"connect 0", "connected"},
                                          {"hammer 0 2 2", "0 0"}, {"disconnect", "1"}}}),
    CaseName());

namespace {

// The library copied into a folder of its own, with a Droidpipe.ini beside it.
class OwnSettings : public SharedDevice {
protected:
    // The library takes its settings from the Droidpipe.ini beside it, so the copy is loaded and
    // not kLibrary. Call this once per test: copy_file throws if the target already exists.
    std::string LibraryWith(const std::string& settings) {
        const std::string library = m_folder.File("libDroidpipe.so");
        std::filesystem::copy_file(kLibrary, library);
        m_folder.Write("Droidpipe.ini", "[MAIN]\n" + settings);
        return library;
    }
    std::vector<std::string> Logs() {
        std::vector<std::string> names;
        // With an error code, a missing folder gives an empty range instead of an exception, so no
        // folder means no logs.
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
    // The home folder belongs to this test's own adb host, so no earlier logs add to the number.
    EXPECT_EQ(Logs().size(), 3u);
}

TEST_F(OwnSettings, RunSuCmdZeroKeepsTheShellsAsTheyCome) {
    vandroid::DeviceConfig rootDaemon = vandroid::DeviceConfig::Default();
    // With adbd already root the shells need no su, so connecting works although RunSuCmd is 0.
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
    // With debugfs not mounted, the register folder under /sys/kernel/debug is out of reach until
    // a mount command has run.
    unmounted.debugfsMounted = false;
    ASSERT_NO_FATAL_FAILURE(Connect(unmounted));
    PeerProcess peer;
    ASSERT_NO_FATAL_FAILURE(PeerConnects(
        peer, LibraryWith("ChkMntDebugCmd=cat /proc/mounts\nMountDebugCmd=mount -t debugfs none /sys/kernel/debug\n"
                          "ChkDirCmd=cd /sys/kernel/debug/kv-regmap && pwd\n")));
    EXPECT_EQ(Sent("cat /proc/mounts"), 3) << "each module's shell";
    EXPECT_EQ(Sent("cd /sys/kernel/debug/kv-regmap && pwd"), 2) << "not the device-control module";
}
