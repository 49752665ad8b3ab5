// The library's exports and the board they hand out, in this process,
// on virtual devices through the real adb client.
#include "droidpipe/ADBBoard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <thread>

#include "droidpipe/ConnectionCount.h"
#include "droidpipe/DroidpipeExports.h"
#include "droidpipe/ModuleLog.h"
#include "droidpipe/RegmapModule.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

using namespace droidpipe;

namespace {

// Runs the library's exported functions against a virtual device: a test connects the device,
// lists the boards, connects one by its index and then checks its modules, the error text, the
// register cache or the connection count. The fixture points DROIDPIPE_SHM_DIR at a folder of its
// own, so that SharedFiles sees just what this run leaves there. Boards kept in m_boards are
// disconnected in TearDown ahead of the base fixture's teardown, which also covers a test that
// stops at a failed assertion.
class ADBBoardTest : public VirtualAndroidTest {
protected:
    void SetUp() override {
        VirtualAndroidTest::SetUp();
        m_shm.emplace("DROIDPIPE_SHM_DIR", m_shared.Path().string());
    }
    void TearDown() override {
        for (IKVBridgeBoard* board : m_boards) DisconnectBridgeBoard(board);
        VirtualAndroidTest::TearDown();
        m_shm.reset();
    }
    // Lists the devices and connects board 0.
    IKVBridgeBoard* ConnectFirst() {
        // The listing has to come first, because the index given to ConnectBridgeBoard refers to
        // the last listing. A wrong count is only recorded, as ASSERT cannot be used in a function
        // that returns a value; callers check the pointer themselves.
        EXPECT_EQ(GetBoardCount(), 1);
        IKVBridgeBoard* board = ConnectBridgeBoard(0);
        if (board) m_boards.push_back(board);
        return board;
    }
    // The board must be in m_boards, since erase needs a valid iterator. It leaves the list before
    // it is released, so TearDown does not release it a second time.
    void Disconnect(IKVBridgeBoard* board) {
        m_boards.erase(std::find(m_boards.begin(), m_boards.end(), board));
        EXPECT_EQ(DisconnectBridgeBoard(board), 1);
    }
    // Reads the count for this device without changing it, so a test can look as often as it likes
    // between connects.
    int Count() { return CConnectionCount::Peek(Identity()); }
    // The cache mode the device's first slave is in.
    std::string CacheMode() {
        // A slave holds its mode as an index into the driver's list of mode names, which is why
        // the name is looked up here.
        const auto& driver = Device().Model().Driver();
        return driver.CacheModes()[driver.Slaves()[0]->cacheMode];
    }
    // Compares whole lines, so a command that was sent twice counts as 2 and one that merely
    // contains the text does not count.
    int LinesLike(const std::string& line) {
        const std::vector<std::string> lines = Device().Model().Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    // The files in the shared-object folder but the default-serial area's,
    // which this process uses as long as it has the library.
    std::vector<std::string> SharedFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_shared.Path())) {
            const std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match only at the start of the name, so this
            // is a prefix test.
            if (name.rfind("KORVANE_DEFAULT_ANDROID_SERIAL-", 0) != 0) names.push_back(name);
        }
        return names;
    }

    TempDir m_shared;
    // Optional, so that the variable is set in SetUp and given back at a fixed point of TearDown,
    // after the boards are released.
    std::optional<ScopedEnvironment> m_shm;
    std::vector<IKVBridgeBoard*> m_boards;
};

}  // namespace

TEST_F(ADBBoardTest, ABoardHandsOutItsThreeModules) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    IKVBridgeBoard* board = ConnectFirst();
    ASSERT_NE(board, nullptr);
    IKVI2CModule* i2c = board->GetI2CModule();
    ASSERT_NE(i2c, nullptr);
    ASSERT_EQ(i2c->I2CPutByteData(0, 0x40, 0x12, 0x5A), KV_BB_SUCCESS);
    // Reading the value back from the same register shows that the module reaches the chip and was
    // not merely handed out.
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x40, 0x12), 0x5A);
    auto* control = dynamic_cast<IKVExtAdbCtrlModule*>(board->GetExtendedModule("KVExtAdbCtrlModule"));
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->RunAdbCmd(L"echo hello"), KV_BB_SUCCESS);
    EXPECT_STREQ(control->GetAdbCmdResult(), L"hello\r\n");
    auto* regmap = dynamic_cast<IKVExtRegmapModule*>(board->GetExtendedModule("KVExtRegmapModule"));
    ASSERT_NE(regmap, nullptr);
    EXPECT_EQ(regmap->GetBlockModeCount(), 2);
    ASSERT_EQ(regmap->ScanCacheMode(0x40), KV_BB_SUCCESS) << "the discovery told it where the device is";
    EXPECT_STREQ(regmap->GetCacheMode(), L"CACHE_DISABLE");
    // Module names are matched with their case; a name in the wrong case gets null just like an
    // unknown module.
    EXPECT_EQ(board->GetExtendedModule("kvextregmapmodule"), nullptr);
    EXPECT_EQ(board->GetExtendedModule("KVExtGSOWModule"), nullptr);
    EXPECT_EQ(board->GetGPIOModule(), nullptr);
    EXPECT_EQ(board->GetSPIModule(), nullptr);
    auto* adb = dynamic_cast<CADBBoard*>(board);
    ASSERT_NE(adb, nullptr);
    EXPECT_EQ(adb->IsRunning(), 1);
    EXPECT_EQ(adb->IsADBError(), 0);

    // With an empty module name the file name starts with the separator. Dropping that one
    // character leaves the part the three logs share, and the loop puts each module's name and an
    // underscore in front of it.
    const std::string day = CModuleLog::FileName("", KVToNarrow(Serial()), std::time(nullptr)).substr(1);
    for (const char* module : {"I2C", "Extended", "Regmap"})
        EXPECT_TRUE(std::filesystem::exists(CModuleLog::Folder() + "/" + module + "_" + day)) << module;
    Disconnect(board);
}

TEST_F(ADBBoardTest, TheRecordDescribesTheDevice) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(GetBoardCount(), 1);
    BRIDGEDEVICEINFO* info = GetBridgeInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->vendor, "Korvane Technology Corporation");
    EXPECT_STREQ(info->boardName, "Virtual ADB Tunnel");
    EXPECT_STREQ(info->libraryName, "Droidpipe");
    EXPECT_STREQ(info->reserved, "");
    EXPECT_STREQ(info->versionText, "1.0.0");
    EXPECT_EQ(info->devicePath, Device().Serial());
    EXPECT_EQ(info->description, "Korvane Virtual ADB Tunnel, Korvane KV Virtual Phone - " + KVToNarrow(Identity()) +
                                     " (Network, 192.168.1.23)")
        << "the tunnel, then what the listing found";
    EXPECT_EQ(info->index, 0);
    EXPECT_EQ(info->boardType, 1025u);
    EXPECT_EQ(info->flag, 1u);
    // The OR of the four fields is 0 only when each of them is 0, so one check covers them all.
    EXPECT_EQ(info->reserved1 | info->reserved2 | info->reserved3 | info->reserved4, 0u);
    EXPECT_EQ(ReleaseBridgeInfo(info), 1);
    // One device was listed, so 0 is the only valid index: 1 and -1 give null instead of a record.
    EXPECT_EQ(GetBridgeInfo(1), nullptr);
    EXPECT_EQ(GetBridgeInfo(-1), nullptr);
    EXPECT_EQ(ConnectBridgeBoard(1), nullptr);
}

struct ReasonCase {
    const char* what;
    // Changes the default configuration before the device is created from it, so each case brings
    // its own fault.
    std::function<void(vandroid::DeviceConfig&)> device;
    int index;
    const char* reason;  // what GetLastBridgeError holds after the connect
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.what; }

class ConnectReason : public ADBBoardTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ConnectReason, SaysWhyAConnectAnsweredNull) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    GetParam().device(config);
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    // The faulty drivers do not show in the listing: the device is still counted, and the fault
    // comes up only when the board is connected.
    ASSERT_EQ(GetBoardCount(), 1);
    EXPECT_EQ(ConnectBridgeBoard(GetParam().index), nullptr);
    const std::string reason = GetParam().reason;
    std::string expected = reason;
    // The serial is known only once the device exists, so the table holds SERIAL in its place. The
    // case with the index past the list has no such word and is compared as it stands.
    if (const size_t at = expected.find("SERIAL"); at != std::string::npos) expected.replace(at, 6, Device().Serial());
    EXPECT_EQ(GetLastBridgeError(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectReason, ::testing::Values(
    ReasonCase{"an index past the list", [](vandroid::DeviceConfig&) {}, 3,
               "no Android device 3: the last listing found 1 board"},
    ReasonCase{"a driver without the cache mode it needs",
               [](vandroid::DeviceConfig& c) { c.cacheModes = {"CACHE_WR_THROUGH", "CACHE_WR_BACK"}; }, 0,
               "Android device SERIAL: the device's connection count failed: switching the register cache off "
               "failed (KV_BB_BAD_PARAMETER)"},
    ReasonCase{"a slave address that is none", [](vandroid::DeviceConfig& c) { c.slaves[0].addressText = "zz"; }, 0,
               "Android device SERIAL: I2C module: Scan slave device failed: 0-0040/slave_addr holds no 7-bit address"}),
    CaseName());

// Unplugged while its shells are set up: the reason says the device went
// away, not that a command did not answer.
TEST_F(ADBBoardTest, ADeviceUnpluggedWhileItConnectsWentAway) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(GetBoardCount(), 1);
    // Every reply comes late (the board's reply deadline is 500 ms): the unplug comes first.
    Device().Model().SetReplyDelay(1000);
    // ConnectBridgeBoard blocks this thread while it waits for the shells, so the unplug needs a
    // thread of its own. The 200 ms give the connect time to begin and still end well before the
    // reply deadline.
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Device().Unplug();
    });
    EXPECT_EQ(ConnectBridgeBoard(0), nullptr);
    // Joined before the checks, because the thread uses the fixture's device and a std::thread
    // destroyed while joinable ends the process.
    unplug.join();
    const std::string reason = GetLastBridgeError();
    // The prefix must stand at position 0, while the cause may follow anywhere; the text between
    // them is left open.
    EXPECT_EQ(reason.rfind("Android device " + Device().Serial() + ": ", 0), 0u) << reason;
    EXPECT_NE(reason.find("The device went away (its shell ended)"), std::string::npos) << reason;
}

TEST_F(ADBBoardTest, AConnectThatSucceedsLeavesNoReason) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_EQ(GetBoardCount(), 1);
    // Fails on purpose first: the empty reason further down then shows that a successful connect
    // clears the text, not that there never was one.
    EXPECT_EQ(ConnectBridgeBoard(5), nullptr);
    EXPECT_STRNE(GetLastBridgeError(), "");
    IKVBridgeBoard* board = ConnectBridgeBoard(0);
    ASSERT_NE(board, nullptr);
    m_boards.push_back(board);
    EXPECT_STREQ(GetLastBridgeError(), "");
    // Kept per thread: another thread's failure is not this one's.
    std::thread([] { EXPECT_EQ(ConnectBridgeBoard(7), nullptr); }).join();
    EXPECT_STREQ(GetLastBridgeError(), "");
}

TEST_F(ADBBoardTest, TheExportsWithoutABoard) {
    EXPECT_EQ(GetBridgeboardDllVer(), 0x2047);
    EXPECT_EQ(GetPrivateSymbol(), nullptr);
    EXPECT_EQ(ReleaseBridgeInfo(nullptr), 0);
    EXPECT_EQ(DisconnectBridgeBoard(nullptr), 0);
    // Built directly and without a device, so it answers as not running and in error and hands out
    // no modules.
    CADBBoard foreign(nullptr);
    EXPECT_EQ(DisconnectBridgeBoard(&foreign), 0) << "not a board this library handed out";
    EXPECT_EQ(foreign.IsRunning(), 0);
    EXPECT_EQ(foreign.IsADBError(), 1);
    EXPECT_EQ(foreign.GetI2CModule(), nullptr);
    EXPECT_EQ(foreign.GetExtendedModule(KV_EXT_REGMAP_MODULE), nullptr);
    // The check works without a device. The library reports 257, which is 0x101: a requirement of
    // 257 is met, 258 is not, and current is filled in either way.
    unsigned required = 257, current = 0;
    EXPECT_EQ(foreign.FirmwareCheck(&required, &current), 1);
    EXPECT_EQ(current, 257u);
    required = 258;
    EXPECT_EQ(foreign.FirmwareCheck(&required, &current), 0);
    EXPECT_EQ(current, 257u);
    EXPECT_EQ(GetBoardCount(), 0) << "the server knows no device";
    EXPECT_EQ(ConnectBridgeBoard(0), nullptr);
}

TEST_F(ADBBoardTest, TheCacheIsOffWhileTheDeviceIsConnected) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
    IKVBridgeBoard* first = ConnectFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CacheMode(), "CACHE_DISABLE");
    EXPECT_EQ(Count(), 1);
    // A second board on the same device shares the switched-off cache. The count runs 1, 2, 1, 0;
    // the mode changes on the step from 0 to 1 and is restored only on the step back to 0.
    IKVBridgeBoard* second = ConnectBridgeBoard(0);
    ASSERT_NE(second, nullptr);
    m_boards.push_back(second);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(LinesLike("echo 0 > '0-0040/cache_mode'"), 1) << "switched off once";
    Disconnect(first);
    EXPECT_EQ(CacheMode(), "CACHE_DISABLE") << "the second board still has it";
    EXPECT_EQ(Count(), 1);
    Disconnect(second);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(SharedFiles(), std::vector<std::string>{}) << "the count is no file";
}

TEST_F(ADBBoardTest, AFailedDiscoveryLeavesTheCounterUnchanged) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    IKVBridgeBoard* board = ConnectFirst();
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(Count(), 1);
    vandroid::RegmapDriver::Slave& slave = *Device().Model().Driver().Slaves()[0];
    {
        // Taken because the virtual device is running and serving the first board while its
        // configuration is changed.
        std::lock_guard<std::mutex> lock(Device().Model().Mutex());
        // No address can be read from this text, so the next connect fails in the discovery while
        // the first board still holds the count at 1.
        slave.config.addressText = "zz";
    }
    EXPECT_EQ(ConnectBridgeBoard(0), nullptr);
    EXPECT_EQ(Count(), 1);
    // The single switch-off belongs to the first board. The failed connect must not repeat it, and
    // must not switch the cache back on while that board is still in use.
    EXPECT_EQ(LinesLike("echo 0 > '0-0040/cache_mode'"), 1);
    EXPECT_EQ(LinesLike("echo 1 > '0-0040/cache_mode'"), 0);
    {
        std::lock_guard<std::mutex> lock(Device().Model().Mutex());
        slave.config.addressText.clear();
    }
    // The first board's disconnect still brings the count to 0 and restores the mode, so the
    // failed attempt left no extra count behind.
    Disconnect(board);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH");
}

TEST_F(ADBBoardTest, ADriverWithoutCacheDisableCannotBeConnected) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // Neither mode in this list is CACHE_DISABLE, so the cache cannot be switched off. The connect
    // then answers null and must leave the count at 0.
    config.cacheModes = {"CACHE_WR_THROUGH", "CACHE_WR_BACK"};
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    EXPECT_EQ(ConnectFirst(), nullptr);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(SharedFiles(), std::vector<std::string>{});
}

TEST_F(ADBBoardTest, ABoardWhoseDeviceWentAwayHandsOutNothing) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    IKVBridgeBoard* board = ConnectFirst();
    ASSERT_NE(board, nullptr);
    auto* adb = dynamic_cast<CADBBoard*>(board);
    Device().Unplug();
    // Each module's shell learns of the unplug on its own: wait for the last one.
    const auto handsOutAny = [&] {
        return board->GetI2CModule() || board->GetExtendedModule(KV_EXT_ADB_CTRL_MODULE) ||
               board->GetExtendedModule(KV_EXT_REGMAP_MODULE);
    };
    // Waits in steps of 50 ms, at most 100 of them or about 5 s, and stops as soon as the board is
    // down and hands out nothing. If the time runs out, the checks below name what is still alive.
    for (int i = 0; i < 100 && (adb->IsRunning() || handsOutAny()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(adb->IsRunning(), 0);
    EXPECT_EQ(board->GetI2CModule(), nullptr);
    EXPECT_EQ(board->GetExtendedModule(KV_EXT_ADB_CTRL_MODULE), nullptr);
    EXPECT_EQ(board->GetExtendedModule(KV_EXT_REGMAP_MODULE), nullptr);
    // Releasing the board still answers 1 and takes it off the count, although the device can no
    // longer be reached.
    Disconnect(board);
    EXPECT_EQ(Count(), 0);
}
