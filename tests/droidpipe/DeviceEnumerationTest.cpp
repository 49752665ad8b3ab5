// The device list behind GetBoardCount: `adb devices` read, every device
// probed, the usable ones kept and described; first the rules on their
// own, then virtual devices through the real adb client.
#include "droidpipe/AdbDeviceList.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "droidpipe/DeviceProbes.h"
#include "shared/TextConvert.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

using namespace droidpipe;

namespace {

struct ListingCase {
    const char* what;
    const wchar_t* output;
    std::vector<SListedDevice> devices;
};

class AdbDevicesOutput : public ::testing::TestWithParam<ListingCase> {};

TEST_P(AdbDevicesOutput, GivesTheListedDevices) {
    const std::vector<SListedDevice> devices = ParseAdbDevices(GetParam().output);
    ASSERT_EQ(devices.size(), GetParam().devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i].serial, GetParam().devices[i].serial) << i;
        EXPECT_EQ(devices[i].state, GetParam().devices[i].state) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AdbDevicesOutput, ::testing::Values(
    ListingCase{"two devices", L"List of devices attached\nR58M12\tdevice\n127.0.0.1:5555\tunauthorized\n\n",
                {{L"R58M12", L"device"}, {L"127.0.0.1:5555", L"unauthorized"}}},
    ListingCase{"no device", L"List of devices attached\n\n", {}},
    ListingCase{"daemon start-up lines first",
                L"* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
                L"List of devices attached\nemulator-5554\tdevice\n",
                {{L"emulator-5554", L"device"}}},
    ListingCase{"carriage returns", L"List of devices attached\r\nR58M12\tdevice\r\n", {{L"R58M12", L"device"}}},
    ListingCase{"a line without tab is all serial", L"List of devices attached\nR58M12\n", {{L"R58M12", L""}}},
    ListingCase{"no header lists nothing", L"adb: cannot connect to daemon\nR58M12\tdevice\n", {}}),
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
    const wchar_t* address;
    int connection;
};

const wchar_t* const NO_WLAN = L"ifconfig: wlan0: No such device\n";
const wchar_t* const NO_ETH = L"ifconfig: eth0: No such device\n";
const wchar_t* const WLAN_UNSET = L"wlan0: Cannot assign requested address\n";
const wchar_t* const WLAN = L"wlan0: ip 192.168.1.23 mask 255.255.255.0 flags [up broadcast running multicast]\n";
const wchar_t* const ETH = L"eth0: ip 10.0.0.7 mask 255.0.0.0 flags [up broadcast running multicast]\n";

class AddressChoice : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressChoice, FollowsTheInterfaces) {
    CKVAdbInfo info;
    info.serial = GetParam().serial;
    info.connection = CKVAdbInfo::ConnectionOf(info.serial);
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
    for (int state : {ADB_STATE_OFFLINE, ADB_STATE_UNAUTHORIZED}) {
        info.state = state;
        info.Describe();
        EXPECT_EQ(info.description, L"192.168.1.23:5555 - unatutherorized");
    }
}

// Several virtual devices on one private adb server.
class DeviceEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        CADBModule::RestoreDefaults();
        m_host = std::make_unique<vandroid::AdbHost>();
        ASSERT_TRUE(m_host->Start()) << m_host->Error();
    }
    void TearDown() override {
        m_devices.clear();
        m_host.reset();
    }
    // Starts a device and waits until the server lists it in `state`.
    vandroid::VirtualDevice& Add(const vandroid::DeviceConfig& config = vandroid::DeviceConfig::Default(),
                                 const std::string& state = "device") {
        m_devices.push_back(std::make_unique<vandroid::VirtualDevice>(config));
        vandroid::VirtualDevice& device = *m_devices.back();
        EXPECT_TRUE(device.Start()) << device.Error();
        EXPECT_TRUE(m_host->Connect(device.Serial(), state)) << m_host->Error();
        return device;
    }
    static std::wstring Serial(vandroid::VirtualDevice& device) { return KVToWide(device.Serial()); }

    std::unique_ptr<vandroid::AdbHost> m_host;
    std::vector<std::unique_ptr<vandroid::VirtualDevice>> m_devices;
    CAdbDeviceList m_list;
};

}  // namespace

TEST_F(DeviceEnumeration, AskedDeviceIsDescribed) {
    vandroid::VirtualDevice& device = Add();
    ASSERT_EQ(m_list.Rebuild(), 1);
    const CKVAdbInfo& info = *m_list.Record(0);
    EXPECT_EQ(info.serial, Serial(device));
    EXPECT_EQ(info.stateText, L"device");
    EXPECT_EQ(info.state, ADB_STATE_DEVICE);
    EXPECT_TRUE(info.usable);
    EXPECT_EQ(info.model, L"KV Virtual Phone");
    EXPECT_EQ(info.manufacturer, L"Korvane");
    EXPECT_EQ(info.serialNumber, L"KVA0000001");
    EXPECT_EQ(info.build, L"kvphone-userdebug 10 QP1A.190711.020 eng.virtual test-keys");
    EXPECT_EQ(info.kernel.rfind(L"Linux version 4.14.117-kv", 0), 0u) << KVToNarrow(info.kernel);
    EXPECT_EQ(info.connection, ADB_CONN_NETWORK) << "reached at 127.0.0.1, not at its wlan0 address";
    EXPECT_EQ(info.address, L"192.168.1.23");
    EXPECT_EQ(info.description, L"Korvane KV Virtual Phone - KVA0000001 \t (Network, 192.168.1.23)");
    EXPECT_EQ(m_list.Record(1), nullptr);
    EXPECT_EQ(m_list.Record(-1), nullptr);
}

TEST_F(DeviceEnumeration, AWiFiDeviceByItsWlan0Address) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    config.interfaces["wlan0"] = {vandroid::InterfaceConfig::Address, "127.0.0.1", "255.0.0.0"};
    Add(config);
    ASSERT_EQ(m_list.Rebuild(), 1);
    EXPECT_EQ(m_list.Record(0)->connection, ADB_CONN_WIFI);
    EXPECT_EQ(m_list.Record(0)->address, L"127.0.0.1");
    EXPECT_EQ(m_list.Record(0)->description, L"Korvane KV Virtual Phone - KVA0000001 \t (WIFI, 127.0.0.1)");
}

TEST_F(DeviceEnumeration, UnauthorizedAndUnusableDevicesAreNotCounted) {
    vandroid::VirtualDevice& usable = Add();
    vandroid::DeviceConfig locked = vandroid::DeviceConfig::Default();
    locked.auth = "reject";
    vandroid::VirtualDevice& unauthorized = Add(locked, "unauthorized");
    vandroid::DeviceConfig noDriver = vandroid::DeviceConfig::Default();
    noDriver.hasDriverDir = false;
    Add(noDriver);
    ASSERT_EQ(m_list.Rebuild(), 1);
    EXPECT_EQ(m_list.Listed().size(), 3u) << "adb lists all three";
    EXPECT_EQ(m_list.Record(0)->serial, Serial(usable));
    bool listedUnauthorized = false;
    for (const SListedDevice& d : m_list.Listed())
        listedUnauthorized |= d.serial == Serial(unauthorized) && d.state == L"unauthorized";
    EXPECT_TRUE(listedUnauthorized);
}

TEST_F(DeviceEnumeration, AStateInCapitalsIsADevice) {
    vandroid::VirtualDevice& device = Add();
    ASSERT_EQ(m_list.Rebuild({{Serial(device), L"DEVICE"}}), 1);
    const CKVAdbInfo& info = *m_list.Record(0);
    EXPECT_EQ(info.state, ADB_STATE_DEVICE);
    EXPECT_EQ(info.stateText, L"DEVICE");
    EXPECT_EQ(info.model, L"KV Virtual Phone") << "asked as a device";
    EXPECT_EQ(info.description, L"Korvane KV Virtual Phone - KVA0000001 \t (Network, 192.168.1.23)");
}

TEST_F(DeviceEnumeration, DaemonStartUpLinesBeforeTheHeaderAreSkipped) {
    vandroid::VirtualDevice& device = Add();
    // adb writes these two lines (to standard error) when `adb devices`
    // has to start the server itself; a server started that way would
    // know no device yet, so they come from a thin wrapper in front of the
    // real client, as adb writes them.
    TempDir bin;
    const std::string wrapper = bin.Write("adb",
        "#!/bin/sh\n"
        "if [ \"$1\" = devices ]; then\n"
        "  echo \"* daemon not running; starting now at tcp:$ANDROID_ADB_SERVER_PORT\" >&2\n"
        "  echo '* daemon started successfully' >&2\n"
        "fi\n"
        "exec /usr/bin/adb \"$@\"\n");
    chmod(wrapper.c_str(), 0755);
    const std::string path = getenv("PATH");
    setenv("PATH", (bin.Path().string() + ":" + path).c_str(), 1);
    const int count = m_list.Rebuild();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(count, 1);
    ASSERT_NE(m_list.Record(0), nullptr);
    EXPECT_EQ(m_list.Record(0)->serial, Serial(device));
}

TEST_F(DeviceEnumeration, NoAdbOnTheSearchPathCountsNothing) {
    Add();
    TempDir empty;
    const std::string path = getenv("PATH");
    setenv("PATH", empty.Path().c_str(), 1);
    const int count = m_list.Rebuild();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(m_list.Listed().empty());
}

TEST_F(DeviceEnumeration, AQueryThatHangsLeavesItsFieldEmpty) {
    vandroid::DeviceConfig slow = vandroid::DeviceConfig::Default();
    slow.commandDelayMs["getprop"] = 3000;
    Add(slow);
    ASSERT_EQ(m_list.Rebuild(), 1) << "the shell probe does not use getprop";
    const CKVAdbInfo& info = *m_list.Record(0);
    EXPECT_EQ(info.model, L"");
    EXPECT_EQ(info.manufacturer, L"");
    EXPECT_EQ(info.serialNumber, L"");
    EXPECT_NE(info.kernel, L"");
    EXPECT_EQ(info.address, L"192.168.1.23");
}
