// Four Android devices through the real adb server, as omniburn-cli sees
// them one command at a time: a phone reached under two adb serials, one
// that answers slower than the reply deadline, one that freezes and one
// that is offline. The numbers hold whatever the devices do, a board
// that cannot be connected fails with its own reason, and no value ever
// reaches another device than the one its board number names.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"
#include "tests/omniburn/cli/CliFixture.h"
#include "tests/support/FreePort.h"

namespace {

// Short deadlines, so that a slow or frozen device costs the test little:
// a reply within 150 ms, a device's probes within 400 ms.
const char* const kSettings = "[MAIN]\nMaxRetryCount=150\nRetryDelayTime=1\nProbeTimeout=400\nLogData=0\n";

vandroid::DeviceConfig Phone(const std::string& serialNumber) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    config.properties["ro.serialno"] = serialNumber;
    return config;
}

class CliAndroidBoards : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_TRUE(m_host.Start()) << m_host.Error();
        vandroid::DeviceConfig offline = vandroid::DeviceConfig::Default();
        offline.connectionState = "offline";
        for (const auto& [device, config] : {std::pair{&m_phone, Phone("KVB0000001")}, {&m_slow, Phone("KVB0000002")},
                                             {&m_frozen, Phone("KVB0000003")}, {&m_offline, offline}}) {
            *device = std::make_unique<vandroid::VirtualDevice>(config);
            ASSERT_TRUE((*device)->Start()) << (*device)->Error();
            ASSERT_TRUE(m_host.Connect((*device)->Serial(), device == &m_offline ? "offline" : "device"))
                << m_host.Error();
        }
        ASSERT_TRUE(m_phone->AlsoListen()) << m_phone->Error();
        ASSERT_TRUE(m_host.Connect(m_phone->SecondSerial())) << m_host.Error();
        Settings("");
        environment["HUBLANE_CONFIG"] = dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" + dir.File("boards/libDroidpipe.so") +
                                                                    "\nLog=hublane.log\n");
        environment["DROIDPIPE_SHM_DIR"] = dir.File("shm");
    }
    // The library in a folder of its own, with the short deadlines and `more` in its Droidpipe.ini.
    void Settings(const std::string& more) {
        std::filesystem::create_directories(dir.File("boards"));
        std::filesystem::copy_file(OMNIBURN_BIN_DIR "/libDroidpipe.so", dir.File("boards/libDroidpipe.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        dir.Write("boards/Droidpipe.ini", kSettings + more);
    }
    // The phone's two serials, in the order the board takes them.
    std::string PhoneSerial() const { return std::min(m_phone->Serial(), m_phone->SecondSerial()); }
    std::string OtherPhoneSerial() const { return std::max(m_phone->Serial(), m_phone->SecondSerial()); }
    static unsigned Writes(vandroid::VirtualDevice& device) { return device.Model().Driver().Slaves()[0]->chipWrites; }

    std::string Line(int index, const std::string& serial, const std::string& found) const {
        return std::to_string(index) + "\tVirtual ADB Tunnel | " + serial +
               " | Droidpipe | Korvane Virtual ADB Tunnel, " + found + "\n";
    }
    std::string PhoneLine(int index) const {
        return Line(index, PhoneSerial(),
                    "Korvane KV Virtual Phone - KVB0000001 (Network, 192.168.1.23), also " + OtherPhoneSerial());
    }
    std::string OfflineLine(int index) const {
        return Line(index, m_offline->Serial(), m_offline->Serial() + " - unatutherorized: offline");
    }

    vandroid::AdbHost m_host;
    std::unique_ptr<vandroid::VirtualDevice> m_phone, m_slow, m_frozen, m_offline;
};

}  // namespace

TEST_F(CliAndroidBoards, NumbersHoldAndEachBoardIsItsOwnDevice) {
    // In order of identity: the offline device tells none and goes by its
    // adb serial ("127.0.0.1:..."), before the three hardware serials.
    const std::string healthy = OfflineLine(0) + PhoneLine(1) +
                                Line(2, m_slow->Serial(), "Korvane KV Virtual Phone - KVB0000002 (Network, 192.168.1.23)") +
                                Line(3, m_frozen->Serial(), "Korvane KV Virtual Phone - KVB0000003 (Network, 192.168.1.23)");
    CliResult r = Cli({"boards"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, healthy) << "one board for the phone's two serials";
    r = Cli({"--json", "boards"});
    EXPECT_NE(r.out.find("{\"index\":1,\"description\":\"" + PhoneLine(1).substr(2, PhoneLine(1).size() - 3) +
                         "\",\"device\":\"" + PhoneSerial() + "\",\"simulated\":false}"),
              std::string::npos)
        << r.out;

    // Slower than the reply deadline, and frozen: each keeps its number.
    m_slow->Model().SetReplyDelay(300);
    m_frozen->Freeze();
    r = Cli({"boards"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, OfflineLine(0) + PhoneLine(1) + Line(2, m_slow->Serial(), "not responding") +
                         Line(3, m_frozen->Serial(), "not responding"));

    // A board that cannot be connected fails with its own reason, never with another device.
    for (const auto& [board, reason] : {std::pair{"0", "offline"}, {"2", "not responding"}, {"3", "not responding"}}) {
        r = Cli({"--board", board, "reg-write", "0x40", "0x10", "0x77"});
        EXPECT_EQ(r.status, 4) << "board " << board << ": " << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << "board " << board << ": " << r.err;
    }
    r = Cli({"--board", "1", "reg-write", "0x40", "0x10", "0x55"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Writes(*m_phone), 1u);
    EXPECT_EQ(Writes(*m_slow), 0u) << "no value reached another device";
    EXPECT_EQ(Writes(*m_frozen), 0u);

    // Back to health, the same numbers, and each register as its own board left it.
    m_slow->Model().SetReplyDelay(0);
    m_frozen->Thaw();
    r = Cli({"boards"});
    EXPECT_EQ(r.out, healthy) << r.err;
    for (const auto& [board, value] : {std::pair{"1", "0x55\n"}, {"2", "0x00\n"}, {"3", "0x00\n"}}) {
        r = Cli({"--board", board, "reg-read", "0x40", "0x10"});
        EXPECT_EQ(r.status, 0) << "board " << board << ": " << r.err;
        EXPECT_EQ(r.out, value) << "board " << board;
    }
    EXPECT_EQ(Writes(*m_slow) + Writes(*m_frozen), 0u);
}

// Pins first (by hardware serial, or by either adb serial of a device),
// the others on the free numbers; a pinned device adb does not list, and
// a number between pins that nobody takes, keep their places. A device
// that does not answer is pinned by the hardware serial it told before.
TEST_F(CliAndroidBoards, PinnedBoardsHaveTheirNumbers) {
    Settings("[Boards]\nBoard0=KVB0000003\nBoard1=" + OtherPhoneSerial() + "\nBoard5=KVB0000009\n");
    ASSERT_EQ(Cli({"boards"}).status, 0);
    m_frozen->Freeze();
    const CliResult r = Cli({"boards"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Line(0, m_frozen->Serial(), "not responding") + PhoneLine(1) + OfflineLine(2) +
                         Line(3, m_slow->Serial(), "Korvane KV Virtual Phone - KVB0000002 (Network, 192.168.1.23)") +
                         Line(4, "", "no device: a number between pinned boards") +
                         Line(5, "KVB0000009", "not listed by adb"));
    const CliResult absent = Cli({"--board", "5", "reg-read", "0x40", "0x10"});
    EXPECT_EQ(absent.status, 4);
    EXPECT_NE(absent.err.find("Android device KVB0000009: not listed by adb"), std::string::npos) << absent.err;
}

// ADB_SERVER_SOCKET naming an address where no server answers: the list
// and a board's connect both say so, with the address, as a board failure.
TEST_F(CliTest, ANamedAdbServerThatDoesNotAnswerIsABoardFailure) {
    environment["HUBLANE_CONFIG"] =
        dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libDroidpipe.so\nLog=hublane.log\n");
    const std::string address = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
    environment["ADB_SERVER_SOCKET"] = "tcp:" + address;
    const CliResult boards = Cli({"boards"});
    EXPECT_EQ(boards.status, 4);
    EXPECT_EQ(boards.out, "");
    EXPECT_NE(boards.err.find("omniburn-cli: Droidpipe: no adb server: adb server at " + address), std::string::npos)
        << boards.err;
    const CliResult read = Cli({"reg-read", "0x40", "0x00"});
    EXPECT_EQ(read.status, 4);
    EXPECT_NE(read.err.find(address), std::string::npos) << read.err;
}
