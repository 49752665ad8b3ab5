// The device list behind GetBoardCount: `adb devices` read, every device
// probed, the usable ones kept and described; first the rules on their
// own, then virtual devices through the real adb client.
#include "droidpipe/AdbDeviceList.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "droidpipe/DeviceProbes.h"
#include "shared/common/AdbServer.h"
#include "shared/common/TextConvert.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/CaseName.h"
#include "tests/support/FreePort.h"
#include "tests/support/TempDir.h"

using namespace droidpipe;

namespace {

// The lines of a device list as the adb server sends them (as `adb devices` prints them after its header).
struct ListingCase {
    const char* what;
    const char* lines;
    // The comparison is of whole vectors, so order and count matter as well as the serial and
    // state of each pair.
    std::vector<std::pair<std::string, std::string>> devices;
};

class AdbDeviceLines : public ::testing::TestWithParam<ListingCase> {};

TEST_P(AdbDeviceLines, GiveTheListedDevices) {
    EXPECT_EQ(KVParseAdbDeviceLines(GetParam().lines), GetParam().devices);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdbDeviceLines, ::testing::Values(
    ListingCase{"two devices", "R58M12\tdevice\n127.0.0.1:5555\tunauthorized\n\n",
                {{"R58M12", "device"}, {"127.0.0.1:5555", "unauthorized"}}},
    ListingCase{"no device", "", {}},
    ListingCase{"carriage returns", "R58M12\tdevice\r\n", {{"R58M12", "device"}}},
    ListingCase{"a line without tab is all serial", "R58M12\n", {{"R58M12", ""}}}),
    CaseName());

struct KindCase {
    const char* what;
    const wchar_t* serial;
    int connection;
};

class ConnectionKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(ConnectionKind, ComesFromTheSerial) {
    EXPECT_EQ(CKVAdbInfo::ConnectionOf(GetParam().serial), GetParam().connection);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionKind, ::testing::Values(
    KindCase{"address and port", L"192.168.1.23:5555", ADB_CONN_NETWORK},
    KindCase{"address alone", L"10.0.0.7", ADB_CONN_NETWORK},
    KindCase{"emulator", L"emulator-5554", ADB_CONN_EMU},
    KindCase{"usb serial", L"R58M12ABCDE", ADB_CONN_USB},
    KindCase{"three parts only", L"10.0.7:5555", ADB_CONN_USB},
    KindCase{"letters in front", L"x10.0.0.7:5555", ADB_CONN_USB},
    KindCase{"port without digits", L"10.0.0.7:", ADB_CONN_USB}),
    CaseName());

// The whole text is matched without regard to case. "unknown" is a state with a value of its own,
// while a word outside the table, such as "recovery", and the empty text share ADB_STATE_OTHER.
TEST(AdbState, IsFoundInAnyLetterCase) {
    EXPECT_EQ(CKVAdbInfo::StateOf(L"device"), ADB_STATE_DEVICE);
    EXPECT_EQ(CKVAdbInfo::StateOf(L"DEVICE"), ADB_STATE_DEVICE);
    EXPECT_EQ(CKVAdbInfo::StateOf(L"Unauthorized"), ADB_STATE_UNAUTHORIZED);
    EXPECT_EQ(CKVAdbInfo::StateOf(L"unknown"), ADB_STATE_UNKNOWN);
    EXPECT_EQ(CKVAdbInfo::StateOf(L"recovery"), ADB_STATE_OTHER);
    EXPECT_EQ(CKVAdbInfo::StateOf(L""), ADB_STATE_OTHER);
}

struct AddressCase {
    const char* what;
    const wchar_t* serial;
    const wchar_t* wlan0;  // what `ifconfig wlan0` printed
    const wchar_t* eth0;
    // Expected afterwards; "(unchanged)" means that ChooseAddress wrote nothing.
    const wchar_t* address;
    int connection;
};

// These lines cover three outcomes for an interface: it doesn't exist, it exists without an
// address, or it has one. Output in another form, such as "Link encap", counts as unknown.
const wchar_t* const NO_WLAN = L"ifconfig: wlan0: No such device\n";
const wchar_t* const NO_ETH = L"ifconfig: eth0: No such device\n";
const wchar_t* const WLAN_UNSET = L"wlan0: Cannot assign requested address\n";
const wchar_t* const WLAN = L"wlan0: ip 192.168.1.23 mask 255.255.255.0 flags [up broadcast running multicast]\n";
const wchar_t* const ETH = L"eth0: ip 10.0.0.7 mask 255.0.0.0 flags [up broadcast running multicast]\n";

class AddressChoice : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressChoice, FollowsTheInterfaces) {
    CKVAdbInfo info;
    info.serial = GetParam().serial;
    // ChooseAddress refines this first guess, so it has to be set before the call. A NETWORK
    // record can become WIFI or ETHERNET, but a USB one keeps its kind whatever the interfaces
    // say.
    info.connection = CKVAdbInfo::ConnectionOf(info.serial);
    // The marker tells a record left alone from one whose address was set to the empty string; the
    // last two cases differ in just that.
    info.address = L"(unchanged)";
    ChooseAddress(info, ExamineIfconfig(GetParam().wlan0, L"wlan0"), ExamineIfconfig(GetParam().eth0, L"eth0"));
    EXPECT_EQ(info.address, GetParam().address);
    EXPECT_EQ(info.connection, GetParam().connection);
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressChoice, ::testing::Values(
    AddressCase{"usb phone on wi-fi", L"R58M12", WLAN, NO_ETH, L"192.168.1.23", ADB_CONN_USB},
    AddressCase{"network device on its wi-fi address", L"192.168.1.23:5555", WLAN, NO_ETH, L"192.168.1.23", ADB_CONN_WIFI},
    AddressCase{"network device elsewhere", L"172.16.0.9:5555", WLAN, NO_ETH, L"192.168.1.23", ADB_CONN_NETWORK},
    AddressCase{"both up, reached by ethernet", L"10.0.0.7:5555", WLAN, ETH, L"10.0.0.7", ADB_CONN_ETHERNET},
    AddressCase{"both up, reached by wi-fi", L"192.168.1.23:5555", WLAN, ETH, L"192.168.1.23", ADB_CONN_WIFI},
    AddressCase{"ethernet only", L"10.0.0.7:5555", NO_WLAN, ETH, L"10.0.0.7", ADB_CONN_ETHERNET},
    AddressCase{"wi-fi without address, ethernet up", L"R58M12", WLAN_UNSET, ETH, L"10.0.0.7", ADB_CONN_USB},
    AddressCase{"wi-fi without address, no ethernet", L"R58M12", WLAN_UNSET, NO_ETH,
                L"Cannot assign requested address", ADB_CONN_USB},
    AddressCase{"an unknown wlan0 form beside no ethernet", L"R58M12", L"wlan0 Link encap:Ethernet\n", NO_ETH,
                L"", ADB_CONN_USB},
    AddressCase{"no known form at all keeps the address", L"10.0.0.7:5555", L"wlan0 Link encap:Ethernet\n",
                L"eth0 Link encap:Ethernet\n", L"(unchanged)", ADB_CONN_NETWORK}),
    CaseName());

TEST(AdbDescription, FillsTheFormatOrTheUnaskableOne) {
    CKVAdbInfo info;
    info.serial = L"192.168.1.23:5555";
    info.manufacturer = L"Korvane";
    info.model = L"KV Virtual Phone";
    info.serialNumber = L"KVA0000001";
    info.connection = ADB_CONN_WIFI;
    info.address = L"192.168.1.23";
    info.state = ADB_STATE_DEVICE;
    info.Describe();
    EXPECT_EQ(info.description, L"Korvane KV Virtual Phone - KVA0000001 \t (WIFI, 192.168.1.23)");
    // Manufacturer, model and address are still filled from above, so this shows that the state
    // alone switches the description to the serial form. A second Describe call replaces the
    // earlier text instead of adding to it.
    for (int state : {ADB_STATE_OFFLINE, ADB_STATE_UNAUTHORIZED}) {
        info.state = state;
        info.Describe();
        EXPECT_EQ(info.description, L"192.168.1.23:5555 - unatutherorized");
    }
}

// Several virtual devices on one private adb server.
class DeviceEnumeration : public ::testing::Test {
protected:
    // The shell settings are static and outlive a test, so they are reset first. The server must
    // run before Add can connect a device to it; if it doesn't start, the fatal assertion makes
    // gtest skip the test body.
    void SetUp() override {
        CADBModule::RestoreDefaults();
        m_host = std::make_unique<vandroid::AdbHost>();
        ASSERT_TRUE(m_host->Start()) << m_host->Error();
    }
    // Devices go before the server they are connected to. This also runs after a failed SetUp,
    // where there are no devices to clear.
    void TearDown() override {
        m_devices.clear();
        m_host.reset();
    }
    // Starts a device and waits until the server lists it in `state`.
    vandroid::VirtualDevice& Add(const vandroid::DeviceConfig& config = vandroid::DeviceConfig::Default(),
                                 const std::string& state = "device") {
        // Each device is held through a pointer, so the reference returned here stays valid when a
        // later Add makes the vector grow. The checks below are EXPECT because an ASSERT can't be
        // used in a function that returns a value.
        m_devices.push_back(std::make_unique<vandroid::VirtualDevice>(config));
        vandroid::VirtualDevice& device = *m_devices.back();
        EXPECT_TRUE(device.Start()) << device.Error();
        EXPECT_TRUE(m_host->Connect(device.Serial(), state)) << m_host->Error();
        return device;
    }
    static std::wstring Serial(vandroid::VirtualDevice& device) { return KVToWide(device.Serial()); }
    // The hardware serial, read from the device's own property. It differs from Serial, which is
    // the name adb lists the device under.
    static std::wstring SerialNumber(vandroid::VirtualDevice& device) {
        return KVToWide(device.Model().Property("ro.serialno"));
    }

    std::unique_ptr<vandroid::AdbHost> m_host;
    std::vector<std::unique_ptr<vandroid::VirtualDevice>> m_devices;
    CAdbDeviceList m_list;
};

}  // namespace

TEST_F(DeviceEnumeration, AskedDeviceIsDescribed) {
    vandroid::VirtualDevice& device = Add();
    // Fatal, because Record(0) is dereferenced next and Record gives null for an index outside the
    // list.
    ASSERT_EQ(m_list.Rebuild(), 1);
    const CKVAdbInfo& info = *m_list.Record(0);
    EXPECT_EQ(info.serial, Serial(device));
    EXPECT_EQ(info.stateText, L"device");
    EXPECT_EQ(info.state, ADB_STATE_DEVICE);
    EXPECT_TRUE(info.usable);
    EXPECT_EQ(info.model, L"KV Virtual Phone");
    EXPECT_EQ(info.manufacturer, L"Korvane");
    EXPECT_EQ(info.serialNumber, SerialNumber(device));
    EXPECT_EQ(info.identity, SerialNumber(device)) << "its hardware serial";
    EXPECT_EQ(info.condition, BOARD_USABLE);
    EXPECT_EQ(info.build, L"kvphone-userdebug 10 QP1A.190711.020 eng.virtual test-keys");
    // A search allowed to match only at position 0 is a prefix test, so the rest of the kernel's
    // version line is left open.
    EXPECT_EQ(info.kernel.rfind(L"Linux version 4.14.117-kv", 0), 0u) << KVToNarrow(info.kernel);
    EXPECT_EQ(info.connection, ADB_CONN_NETWORK) << "reached at 127.0.0.1, not at its wlan0 address";
    EXPECT_EQ(info.address, L"192.168.1.23");
    EXPECT_EQ(info.description, L"Korvane KV Virtual Phone - " + SerialNumber(device) + L" \t (Network, 192.168.1.23)");
    EXPECT_EQ(info.Summary(), L"Korvane KV Virtual Phone - " + SerialNumber(device) + L" (Network, 192.168.1.23)")
        << "no tab in the record's description";
    EXPECT_EQ(m_list.Record(1), nullptr);
    EXPECT_EQ(m_list.Record(-1), nullptr);
}

TEST_F(DeviceEnumeration, AWiFiDeviceByItsWlan0Address) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // The server reaches the virtual device at 127.0.0.1. Giving wlan0 that same address makes it
    // match the serial, and this match turns NETWORK into WIFI.
    config.interfaces["wlan0"] = {vandroid::InterfaceConfig::Address, "127.0.0.1", "255.0.0.0"};
    vandroid::VirtualDevice& device = Add(config);
    ASSERT_EQ(m_list.Rebuild(), 1);
    EXPECT_EQ(m_list.Record(0)->connection, ADB_CONN_WIFI);
    EXPECT_EQ(m_list.Record(0)->address, L"127.0.0.1");
    EXPECT_EQ(m_list.Record(0)->description,
              L"Korvane KV Virtual Phone - " + SerialNumber(device) + L" \t (WIFI, 127.0.0.1)");
}

// An unauthorized device keeps its number, with its state; one that
// answers but has no driver is no board.
TEST_F(DeviceEnumeration, AnUnauthorizedDeviceIsABoardOneWithoutTheDriverIsNone) {
    // Added first but expected as record 1: records are ordered by identity, not by the order in
    // which devices connected.
    vandroid::VirtualDevice& usable = Add();
    vandroid::DeviceConfig locked = vandroid::DeviceConfig::Default();
    locked.auth = "reject";
    vandroid::VirtualDevice& unauthorized = Add(locked, "unauthorized");
    vandroid::DeviceConfig noDriver = vandroid::DeviceConfig::Default();
    noDriver.hasDriverDir = false;
    Add(noDriver);
    // Two of the three count. The device without the driver directory is dropped after probing,
    // though Listed() still holds it.
    ASSERT_EQ(m_list.Rebuild(), 2);
    EXPECT_EQ(m_list.Listed().size(), 3u) << "adb lists all three";
    // In order of identity: an unauthorized device tells none, and goes by its adb serial ("127.0.0.1:...").
    const CKVAdbInfo& first = *m_list.Record(0);
    EXPECT_EQ(first.serial, Serial(unauthorized));
    EXPECT_EQ(first.condition, BOARD_STATE);
    EXPECT_EQ(first.ConditionText(), L"unauthorized");
    EXPECT_EQ(first.Summary(), Serial(unauthorized) + L" - unatutherorized: unauthorized");
    EXPECT_EQ(m_list.Record(1)->serial, Serial(usable));
    EXPECT_EQ(m_list.Record(1)->condition, BOARD_USABLE);
}

TEST_F(DeviceEnumeration, AStateInCapitalsIsADevice) {
    vandroid::VirtualDevice& device = Add();
    // This overload takes a ready listing in place of asking the server, which lets the test
    // choose the state text. The probes still go to the real virtual device, so the model can be
    // filled only if "DEVICE" was recognised as askable.
    ASSERT_EQ(m_list.Rebuild({{Serial(device), L"DEVICE"}}), 1);
    const CKVAdbInfo& info = *m_list.Record(0);
    EXPECT_EQ(info.state, ADB_STATE_DEVICE);
    EXPECT_EQ(info.stateText, L"DEVICE");
    EXPECT_EQ(info.model, L"KV Virtual Phone") << "asked as a device";
    EXPECT_EQ(info.description, L"Korvane KV Virtual Phone - " + SerialNumber(device) + L" \t (Network, 192.168.1.23)");
}

TEST_F(DeviceEnumeration, AListingStartsTheServerWhenNoneRuns) {
    Add();
    // Copied into a string, since the pointer from getenv may no longer hold the old value once
    // setenv has run.
    const std::string port = getenv("ANDROID_ADB_SERVER_PORT");
    const std::string unused = std::to_string(FreeLoopbackPort());
    setenv("ANDROID_ADB_SERVER_PORT", unused.c_str(), 1);
    EXPECT_EQ(m_list.Rebuild(), 0) << "a new server knows no device";
    // An adb client that finds no server prints "daemon not running" and starts one itself. If
    // that text is missing here, a server was already up on the unused port, and only Rebuild can
    // have started it.
    const vandroid::CommandResult state = vandroid::RunProgram({"adb", "-P", unused, "get-state"}, std::chrono::seconds(10));
    EXPECT_EQ(state.output.find("daemon not running"), std::string::npos) << "the listing started it: " << state.output;
    // The fixture's host runs on another port, so the extra server has to be ended here or it
    // would outlive the test.
    vandroid::RunProgram({"adb", "-P", unused, "kill-server"}, std::chrono::seconds(10));
    setenv("ANDROID_ADB_SERVER_PORT", port.c_str(), 1);
}

TEST_F(DeviceEnumeration, NoServerAndNoAdbToStartOneCountsNothing) {
    Add();
    TempDir empty;
    const std::string path = getenv("PATH"), port = getenv("ANDROID_ADB_SERVER_PORT");
    // With an empty directory as the whole PATH, no adb program can be found to start a server.
    setenv("PATH", empty.Path().c_str(), 1);
    setenv("ANDROID_ADB_SERVER_PORT", "1", 1);
    const int count = m_list.Rebuild();
    // The environment is put back before anything is checked, because a failing ASSERT returns at
    // once and would leave later tests without their PATH and port.
    setenv("PATH", path.c_str(), 1);
    setenv("ANDROID_ADB_SERVER_PORT", port.c_str(), 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(m_list.Listed().empty());
    ASSERT_EQ(m_list.Problems().size(), 1u) << "a port was named, where no server answers";
    EXPECT_NE(m_list.Problems()[0].find(L"127.0.0.1:1"), std::wstring::npos) << KVToNarrow(m_list.Problems()[0]);
}

// No adb program and no server named: a computer without Android tools, nothing to say.
TEST_F(DeviceEnumeration, NoAdbAtAllIsNoProblem) {
    TempDir empty;
    const std::string path = getenv("PATH"), port = getenv("ANDROID_ADB_SERVER_PORT");
    setenv("PATH", empty.Path().c_str(), 1);
    setenv("ADB_SERVER_SOCKET", ("tcp:localhost:" + std::to_string(FreeLoopbackPort())).c_str(), 1);
    // The port variable also counts as naming a server, so it must be gone for the second listing
    // to be truly unnamed. The two listings then differ only in ADB_SERVER_SOCKET: one problem
    // with it, none without.
    unsetenv("ANDROID_ADB_SERVER_PORT");
    EXPECT_EQ(m_list.Rebuild(), 0);
    const std::vector<std::wstring> named = m_list.Problems();
    unsetenv("ADB_SERVER_SOCKET");
    EXPECT_EQ(m_list.Rebuild(), 0);
    const std::vector<std::wstring> unnamed = m_list.Problems();
    setenv("PATH", path.c_str(), 1);
    setenv("ANDROID_ADB_SERVER_PORT", port.c_str(), 1);
    EXPECT_EQ(named.size(), 1u) << "ADB_SERVER_SOCKET names a server";
    EXPECT_TRUE(unnamed.empty());
}

// ADB_SERVER_SOCKET naming a server on another host (as adb counts
// 127.0.0.1): none is started for it, and the listing says where it looked.
TEST_F(DeviceEnumeration, ANamedServerThatDoesNotAnswerIsNamed) {
    Add();
    // Nothing listens on a free port, so the connection is refused at once. PATH still leads to
    // adb here, which shows that it is the address that keeps a server from being started.
    const std::string socket = "tcp:127.0.0.1:" + std::to_string(FreeLoopbackPort());
    setenv("ADB_SERVER_SOCKET", socket.c_str(), 1);
    const int count = m_list.Rebuild();
    unsetenv("ADB_SERVER_SOCKET");
    EXPECT_EQ(count, 0);
    ASSERT_EQ(m_list.Problems().size(), 1u);
    EXPECT_EQ(KVToNarrow(m_list.Problems()[0]), "no adb server: adb server at " + socket.substr(4) +
                                                    ": Connection refused (ADB_SERVER_SOCKET=" + socket +
                                                    ": adb starts no server on another host)");
}

struct HangCase {
    const char* what;
    const char* command;  // the one that takes 3 s
    bool kernel, properties, address;  // which the listing still fills
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class HangingQuery : public DeviceEnumeration, public ::testing::WithParamInterface<HangCase> {};

// The queries share a connection; one that hangs costs only its own fields.
TEST_P(HangingQuery, LeavesOnlyItsFieldsEmpty) {
    vandroid::DeviceConfig slow = vandroid::DeviceConfig::Default();
    // Longer than the 2500 ms deadline set below, so the chosen command can't answer in time.
    slow.commandDelayMs[GetParam().command] = 3000;
    vandroid::VirtualDevice& device = Add(slow);
    std::string problem;
    SListingSettings settings;
    settings.probeTimeoutMs = 2500;  // room for the queries asked again after one that hangs
    ASSERT_EQ(m_list.Rebuild(ListAdbDevices(problem), settings), 1) << "the shell probe uses none of them";
    const CKVAdbInfo& info = *m_list.Record(0);
    // Both sides are booleans, so each line checks two directions: a field must be filled if its
    // query answered, and must not be if that query hung.
    EXPECT_EQ(info.kernel.empty(), !GetParam().kernel);
    EXPECT_EQ(info.model == L"KV Virtual Phone", GetParam().properties);
    EXPECT_EQ(info.manufacturer == L"Korvane", GetParam().properties);
    EXPECT_EQ(info.serialNumber == SerialNumber(device), GetParam().properties);
    EXPECT_EQ(info.address == L"192.168.1.23", GetParam().address);
}

// Each row shows which fields hang on which command: getprop gives model, manufacturer and serial
// number, ifconfig the address, and cat the kernel text.
INSTANTIATE_TEST_SUITE_P(Cases, HangingQuery, ::testing::Values(
    HangCase{"getprop", "getprop", true, false, true},
    HangCase{"ifconfig", "ifconfig", true, true, false},
    HangCase{"cat", "cat", false, true, true}),
    CaseName());
