// scan, reg-read and reg-write end to end: on the simulated bench, and on
// a virtual Android device through Droidpipe and the real adb client.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <sstream>

#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"
#include <nlohmann/json.hpp>

#include "tests/omniburn/cli/CliFixture.h"
#include "tests/support/DemoWorkspace.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// The i2cdetect grid with exactly these addresses present.
std::string Grid(std::initializer_list<unsigned> present) {
    // The heading opens with five blanks because a row opens with four characters ("50: ") and a
    // cell is two digits and a blank: each column digit then stands over the second digit of its
    // cells.
    std::string grid = "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
    // Eight rows of sixteen cover 0x00 to 0x7f, the 7-bit addresses. An address of 128 or more in
    // `present` would match no cell and leave the grid unchanged.
    for (unsigned row = 0; row < 128; row += 16) {
        char head[8];
        std::snprintf(head, sizeof head, "%02x: ", row);
        grid += head;
        for (unsigned a = row; a < row + 16; ++a) {
            char cell[8];
            std::snprintf(cell, sizeof cell, "%02x ", a);
            // A cell keeps its trailing blank at the end of a row too, and the tests compare the
            // whole text, so the tool has to print that blank as well. For 0x50 the row 80 begins
            // "50: 50 -- ".
            grid += std::find(present.begin(), present.end(), a) != present.end() ? std::string(cell) : "-- ";
        }
        grid += "\n";
    }
    return grid;
}

// Two boards of the simulated bench: the register-map chip at 0x50 on board 0, nothing on board 1.
class CliRegisterBench : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The two files form a chain: this one names the library that supplies the boards, the
        // next one tells that library which boards to simulate. The environment variables carry
        // their paths to the tool.
        environment["HUBLANE_CONFIG"] = dir.Write("Hublane.ini",
            "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n");
        environment["BENCHSIM_CONFIG"] = dir.Write("Benchsim.ini",
            "[Main]\nBoardCount=2\nLog=bench.log\n"
            "[Board0]\nChip=regmap256\nAddress=0x50\nState=board0.state\nTrace=board0.trace\n"
            "[Board1]\nChip=\n");
    }
    // The ini names the trace without a folder, and it is found in the test's own. It is read anew
    // on each call, so a test sees what the latest run added.
    std::string Trace() const { return TempDir::Read(dir.File("board0.trace")); }
};

}  // namespace

TEST_F(CliRegisterBench, ScanPrintsTheGrid) {
    // Without --board the chip at 0x50 has to show up, which makes board 0 the default. The second
    // scan names board 1, whose Chip= is empty.
    CliResult r = Cli({"scan"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Grid({0x50}));
    r = Cli({"--board", "1", "scan"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Grid({}));
}

TEST_F(CliRegisterBench, WrittenBytesReadBack) {
    // The values mix upper-case hex, lower-case hex and decimal on purpose; the trace below must
    // show them as the plain bytes a5 5a 07.
    CliResult r = Cli({"reg-write", "0x50", "0x10", "0xA5", "0x5a", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "silent, as i2cset -y";
    // len=3 in one trace line shows the three bytes going out as a single transfer that starts at
    // register 0x10, not as one transfer per byte.
    EXPECT_NE(Trace().find("I2CW bus=0 slave=0x50 alen=1 reg=0x10 len=3 data=a55a07 => 0"), std::string::npos) << Trace();
    r = Cli({"reg-read", "0x50", "0x10", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0xa5 0x5a 0x07\n");
    // 80 is 0x50 and 17 is 0x11, the register after the start of the write, so the second byte,
    // 0x5a, must come back.
    r = Cli({"reg-read", "80", "17"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0x5a\n") << "decimal numbers, one byte by default";
}

TEST_F(CliRegisterBench, AFailedTransferNamesItsCode) {
    // 0x51 is a valid 7-bit address with no chip behind it, so the arguments pass and the transfer
    // itself fails. That is why the status is 4 and not the 2 of a usage error.
    CliResult r = Cli({"reg-read", "0x51", "0x00"});
    EXPECT_EQ(r.status, 4) << "a bus code: the board";
    EXPECT_EQ(r.out, "");
    // The search text stops after "KV_BB_": the kind of code is pinned, the particular code is
    // left open.
    EXPECT_NE(r.err.find("omniburn-cli: reading register 0x00 of slave 0x51 failed (KV_BB_"), std::string::npos) << r.err;
    r = Cli({"reg-write", "0x51", "0x00", "1"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("omniburn-cli: writing register 0x00 of slave 0x51 failed (KV_BB_"), std::string::npos) << r.err;
}

TEST_F(CliRegisterBench, ABoardThatIsNotThereFails) {
    // BoardCount=2 gives boards 0 and 1. 5 is a well-formed number, so the run fails with the
    // board status, 4, and not with the usage status.
    const CliResult r = Cli({"--board", "5", "scan"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("omniburn-cli: bridge board 5 is not connected: no board 5: "), std::string::npos) << r.err;
}

namespace {

struct RegisterUsageCase {
    const char* what;
    std::vector<std::string> args;
};

// googletest finds this overload by its name and prints the case's words when a test fails;
// without it the struct would be shown as raw bytes.
void PrintTo(const RegisterUsageCase& c, std::ostream* out) { *out << c.what; }

// The bench is inherited for its live chip at 0x50: arguments that slipped past the checks could
// reach it and leave a line in the trace, which the test requires to be empty.
class CliRegisterUsage : public CliRegisterBench, public ::testing::WithParamInterface<RegisterUsageCase> {};

}  // namespace

TEST_P(CliRegisterUsage, ExitsWithTwoAndTouchesNothing) {
    const CliResult r = Cli(GetParam().args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Trace(), "") << "no board was asked";
}

// Several cases sit one step past a limit: 0x80 after 0x7f, 0x100 after 0xff, a count of 0 below 1
// and of 257 above 256. When a limit changes, its case has to move with it.
INSTANTIATE_TEST_SUITE_P(Cases, CliRegisterUsage, ::testing::Values(
    RegisterUsageCase{"slave above 7 bits", {"reg-read", "0x80", "0"}},
    RegisterUsageCase{"register above a byte", {"reg-read", "0x50", "0x100"}},
    RegisterUsageCase{"no count", {"reg-read", "0x50", "0", "0"}},
    RegisterUsageCase{"count above the record", {"reg-read", "0x50", "0", "257"}},
    RegisterUsageCase{"not a number", {"reg-read", "0x5g", "0"}},
    RegisterUsageCase{"hex without digits", {"reg-read", "0x", "0"}},
    RegisterUsageCase{"missing register", {"reg-read", "0x50"}},
    RegisterUsageCase{"byte above 0xff", {"reg-write", "0x50", "0", "0x1ff"}},
    RegisterUsageCase{"no bytes", {"reg-write", "0x50", "0"}}), CaseName());

namespace {

// A virtual Android device behind a private adb server, reached through
// Hublane and Droidpipe: the device's shared objects in a folder of the test's own.
class CliDroidpipe : public CliTest {
protected:
    // googletest constructs a fixture without arguments, which the default value allows; a derived
    // fixture passes another device from its own constructor.
    explicit CliDroidpipe(const vandroid::DeviceConfig& config = vandroid::DeviceConfig::Default()) : m_device(config) {}
    void SetUp() override {
        CliTest::SetUp();
        // The order matters: the adb server and the device must both be up before one can connect
        // to the other. A fatal failure here makes googletest skip the test body, so no test runs
        // against half a setup.
        ASSERT_TRUE(m_host.Start()) << m_host.Error();
        ASSERT_TRUE(m_device.Start()) << m_device.Error();
        ASSERT_TRUE(m_host.Connect(m_device.Serial())) << m_host.Error();
        environment["HUBLANE_CONFIG"] = dir.Write("Hublane.ini",
            "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libDroidpipe.so\nLog=hublane.log\n");
        environment["DROIDPIPE_SHM_DIR"] = dir.File("shm");
    }
    std::string CacheMode() {
        // The slave's cacheMode is an index into the driver's list of mode names. The first slave
        // is the one looked at, which is enough for the default device with its single chip at
        // 0x40.
        const auto& driver = m_device.Model().Driver();
        return driver.CacheModes()[driver.Slaves()[0]->cacheMode];
    }

    int Sent(const std::string& line) {
        // Whole lines are compared: "su" counts a line that is exactly that, not a longer command
        // that begins with it.
        const std::vector<std::string> lines = m_device.Model().Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    // Members are destroyed in reverse order, so the device goes away before the adb host it is
    // connected to. Keep the host declared first.
    vandroid::AdbHost m_host;
    vandroid::VirtualDevice m_device;
};

// A device whose driver has three folders, which its ls on a terminal sets in columns.
vandroid::DeviceConfig ThreeFolders() {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // The default configuration brings a slave of its own, which would otherwise stay in the list
    // beside these three.
    config.slaves.clear();
    // Writing the first element as std::pair fixes the type of the braced ones after it. 0x58 has
    // the prefix "1-" where the others have "0-", yet the scan has to show all three in one grid.
    for (const auto& [folder, address] : {std::pair{"0-0040", 0x40u}, {"0-0041", 0x41u}, {"1-0058", 0x58u}}) {
        vandroid::SlaveConfig slave;
        slave.directory = folder;
        slave.address = address;
        config.slaves.push_back(slave);
    }
    return config;
}

class CliDroidpipeColumns : public CliDroidpipe {
protected:
    CliDroidpipeColumns() : CliDroidpipe(ThreeFolders()) {}
};

}  // namespace

TEST_F(CliDroidpipeColumns, ScanShowsEveryFolderAndEachRoundTrips) {
    CliResult r = Cli({"scan"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Grid({0x40, 0x41, 0x58}));
    for (const char* slave : {"0x40", "0x41", "0x58"}) {
        // Each chip is given its own address as the value, so a write or read that went to the
        // wrong folder would return another chip's number. The tool prints lower-case hex in two
        // digits, hence the same text comes back.
        r = Cli({"reg-write", slave, "0x30", slave});
        EXPECT_EQ(r.status, 0) << slave << ": " << r.err;
        r = Cli({"reg-read", slave, "0x30"});
        EXPECT_EQ(r.status, 0) << slave << ": " << r.err;
        EXPECT_EQ(r.out, std::string(slave) + "\n");
    }
}

// A product whose plug-in needs what this board lacks fails on the board,
// recorded, and says which module is missing; never success in --json.
TEST_F(CliDroidpipe, AProductTheBoardCannotCarrySaysWhichModuleItLacks) {
    const std::string demo = KVCopyDemoWorkspace(dir, "demo");
    const CliResult r = RunCli({"-w", demo, "--json", "program", "-p", "AC912x OTP", "-f", demo + "/samples/AC912x.qmf"},
                               cwd, environment);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    // The parse takes the whole of standard output and throws on anything beside the one JSON
    // value, so a stray line there fails the test as well.
    const nlohmann::json o = nlohmann::json::parse(r.out);
    EXPECT_EQ(o["status"], "Program failed (KV_BB_NOT_IMPLEMENTED): This board (Virtual ADB Tunnel, " +
                               m_device.Serial() + ") cannot carry GPIO pins, which OTP programming needs");
    EXPECT_EQ(o["result_name"], "KV_BB_NOT_IMPLEMENTED");
    EXPECT_EQ(o["exit_class_name"], "board");
    EXPECT_TRUE(o["record_id"].is_number()) << r.out;
}

TEST_F(CliDroidpipe, BoardsAsksTheDeviceOncePerListing) {
    const CliResult r = Cli({"boards"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Sent("su"), 1) << "one probe of the device's shell";
}

TEST_F(CliDroidpipe, BoardsListsTheDeviceBySerial) {
    const CliResult r = Cli({"boards"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\tVirtual ADB Tunnel | " + m_device.Serial() + " | Droidpipe | Korvane Virtual ADB Tunnel, " +
                         "Korvane KV Virtual Phone - " + m_device.Model().Property("ro.serialno") +
                         " (Network, 192.168.1.23)\n");
}

TEST_F(CliDroidpipe, RegistersOfTheDevicesChip) {
    CliResult r = Cli({"scan"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Grid({0x40}));
    r = Cli({"reg-write", "0x40", "0x20", "0x12", "0x34"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Cli({"reg-read", "0x40", "0x20", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0x12 0x34\n");
    // The default device has no chip at 0x41, so the read must end with the board status and the
    // code for a missing slave.
    r = Cli({"reg-read", "0x41", "0x20"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("failed (KV_BB_SLAVE_DEVICE_NOT_FOUND)"), std::string::npos) << r.err;
    // Checked last, after the failed read, so that a run which ended in an error is covered too.
    EXPECT_EQ(CacheMode(), "CACHE_WR_THROUGH") << "every run gave the device back";
}
