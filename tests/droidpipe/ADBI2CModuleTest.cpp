/*
 * Exercises I2C transfers that travel as shell command lines to a simulated Android device, and
 * checks the returned code, the lines the device received and the module's log. The fixture
 * connects a device with chosen slave devices, builds the module on it and runs discovery first,
 * because a transfer reaches its folder through the address that discovery recorded. Tests then
 * change the device (reply delay, plug, a second lock) or the static limits of CADBModule, which
 * all modules in the process share, and look at the next transfer. Cases that expect set-up or
 * discovery to fail build their own module.
 */
#include "droidpipe/ADBI2CModule.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "shared/KVResult.h"
#include "tests/droidpipe/VirtualAndroid.h"
#include "tests/support/CaseName.h"
#include "tests/support/FailingAllocation.h"

using droidpipe::CADBI2CModule;
using droidpipe::CADBModule;

namespace {

// Tests call Build inside ASSERT_NO_FATAL_FAILURE: an ASSERT in a helper only leaves the helper,
// and the test would go on with a null m_module.
class ADBI2CModuleTest : public VirtualAndroidTest {
protected:
    // Connects a device with these slave devices and builds the module on it, discovered.
    void Build(std::vector<vandroid::SlaveConfig> slaves = {Slave("0-0040", 0x40)}) {
        vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
        config.slaves = std::move(slaves);
        ASSERT_NO_FATAL_FAILURE(Connect(config));
        m_module = std::make_unique<CADBI2CModule>(Serial().c_str());
        // The constructor already brings up the shell, so its outcome is asked before discovery
        // sends anything through it.
        ASSERT_EQ(m_module->IsADBError(), 0);
        ASSERT_EQ(m_module->ScanSlaveDevices(), KV_BB_SUCCESS);
    }
    void TearDown() override {
        // The module goes before the base class takes its set-up down; left to the fixture's
        // destructor, it would outlive TearDown.
        m_module.reset();
        VirtualAndroidTest::TearDown();
    }
    std::string Log() const { return FileText(m_module->LogPath()); }
    // Counts the lines received since the device was connected, discovery included, so tests take
    // it before a call and compare the difference.
    size_t LinesSent() { return Device().Model().Lines().size(); }
    // Builds a transfer with a one-byte register address and the length taken from the data. The
    // copy does not look at the size of t.data, so callers pass at most 256 bytes; other lengths
    // are set afterwards through dataLen alone.
    static __I2CTRANSACTION Record(unsigned char slave, uint32_t reg, std::vector<uint8_t> data) {
        __I2CTRANSACTION t{};
        t.slaveAddr = slave;
        t.regAddrLen = 1;
        t.regAddr = reg;
        t.dataLen = static_cast<uint16_t>(data.size());
        std::copy(data.begin(), data.end(), t.data);
        return t;
    }

    std::unique_ptr<CADBI2CModule> m_module;
};

}  // namespace

TEST_F(ADBI2CModuleTest, WritesAndReadsRegistersInOneLineEach) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // Five calls follow and five lines are expected, so no transfer may split its register, size
    // and data steps over several lines.
    const size_t before = LinesSent();
    EXPECT_EQ(m_module->I2CPutWordData(0, 0x40, 0x20, 0x12AB), KV_BB_SUCCESS);
    EXPECT_EQ(m_module->I2CGetWordData(0, 0x40, 0x20), 0x12AB);
    // The word goes out high byte first: 0x12AB at 0x20 puts 0x12 there and 0xAB in 0x21, which
    // this single-byte read shows.
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 0x21), 0xAB);
    EXPECT_EQ(m_module->I2CPutByteData(0, 0x40, 0x30, 0x00), KV_BB_SUCCESS);
    // Data and error codes share the return value, so a register that holds 0 has to come back as
    // plain 0.
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 0x30), 0x00);
    const std::vector<std::string> lines = Device().Model().Lines();
    ASSERT_EQ(lines.size(), before + 5);
    // The register is sent in decimal (0x20 is 32), and only the first data byte carries the 0x.
    // The write reads the Error file on the same line, so one reply also tells whether the driver
    // took it.
    EXPECT_EQ(lines[before],
              "echo 32 > '0-0040/reg_addr'; echo 2 > '0-0040/size'; echo 0x12,AB > '0-0040/data'; "
              "cat '0-0040/Error'; echo 1 > '0-0040/Error'");
    EXPECT_EQ(lines[before + 1], "echo 32 > '0-0040/reg_addr'; echo 2 > '0-0040/size'; cat '0-0040/data'");
}

// An exception inside a transfer (no memory) stays inside the library: the
// call fails, the log says why, and the module goes on.
TEST_F(ADBI2CModuleTest, NoMemoryFailsTheTransferAndTheModuleGoesOn) {
    ASSERT_NO_FATAL_FAILURE(Build());
    {
        // The scope ends the shortage before Log() runs, which needs memory itself. Failed()
        // confirms that an allocation really was refused during the call, so the error code cannot
        // have come from somewhere else.
        CFailingAllocation noMemory;
        EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 0x10), KV_BB_UNKNOWN_ERROR);
        EXPECT_TRUE(noMemory.Failed());
    }
    EXPECT_NE(Log().find("I2CGetByteData failed with std::bad_alloc; it answers KV_BB_UNKNOWN_ERROR"), std::string::npos)
        << Log();
    EXPECT_EQ(m_module->I2CPutByteData(0, 0x40, 0x10, 0x5A), KV_BB_SUCCESS) << "the transfer lock was let go";
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 0x10), 0x5A);
}

TEST_F(ADBI2CModuleTest, LongTransfersKeepTheirBytes) {
    ASSERT_NO_FATAL_FAILURE(Build());
    std::vector<uint8_t> bytes(256);
    // Each of the 256 byte values occurs once, from 255 down to 0, so a lost, doubled or swapped
    // byte changes the result.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(255 - i);
    __I2CTRANSACTION w = Record(0x40, 0, bytes);
    ASSERT_EQ(m_module->I2CHLWrite(0, &w), KV_BB_SUCCESS);
    // The read record starts out full of 0x5A so that untouched bytes cannot pass for data: only
    // the one at index 165 would match by itself (255 - 165 = 90 = 0x5A).
    __I2CTRANSACTION r = Record(0x40, 0, std::vector<uint8_t>(256, 0x5A));
    ASSERT_EQ(m_module->I2CHLRead(0, &r), KV_BB_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + 256), bytes);
}

TEST_F(ADBI2CModuleTest, ResultEntriesNameTheTransfer) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(m_module->I2CPutWordData(0, 0x40, 0x1A, 0x0102), KV_BB_SUCCESS);
    ASSERT_EQ(m_module->I2CGetWordData(0, 0x40, 0x1A), 0x0102);
    const std::string log = Log();
    // The entry shows the register with four hex digits even for a one-byte address. The second
    // blank before WriteToI2C lines it up with the longer ReadFromI2C.
    EXPECT_NE(log.find("] (S)  WriteToI2C => SlaveAddr: 0x40, RegAddr: 0x001A, Length: 2, Value: 0x0102"), std::string::npos)
        << log;
    EXPECT_NE(log.find("] (S) ReadFromI2C => SlaveAddr: 0x40, RegAddr: 0x001A, Length: 2, Value: 0x0102"), std::string::npos)
        << log;
}

TEST_F(ADBI2CModuleTest, NoErrorAfterOtherTextIsSuccess) {
    vandroid::SlaveConfig chatty = Slave("0-0040", 0x40);
    // The driver's report comes with text beside the verdict, and that text has digits and a colon
    // of its own. The write must still count as a success, so the reply cannot be judged by
    // comparing it whole.
    chatty.errorNote = "kv-regmap 0-0040: 2 bytes written";
    ASSERT_NO_FATAL_FAILURE(Build({chatty}));
    EXPECT_EQ(m_module->I2CPutWordData(0, 0x40, 0x20, 0x1234), KV_BB_SUCCESS);
}

TEST_F(ADBI2CModuleTest, RefusedWriteLogsTheReport) {
    vandroid::SlaveConfig refusing = Slave("0-0040", 0x40);
    // The driver refuses the write, so register 0x20 must keep its 0; the read at the end shows
    // this and also that the session survived the failure.
    refusing.writeError = true;
    ASSERT_NO_FATAL_FAILURE(Build({refusing}));
    EXPECT_EQ(m_module->I2CPutWordData(0, 0x40, 0x20, 0x1234), KV_BB_SLAVE_OPENNING_FOR_WRITE_FAILED);
    const std::string log = Log();
    // The expected entry runs from the blank line before [ERROR] to the bracket that opens the
    // next entry. This pins down that the two-line report is logged in full and that nothing else
    // follows it.
    const std::string entry =
        "\n[ERROR]\nErrCode: KV_BB_SLAVE_OPENNING_FOR_WRITE_FAILED\nError Message: i2c write failed: Remote I/O error\n"
        "  slave 0x40, register 0x20, 2 bytes\n\n[";
    EXPECT_NE(log.find(entry), std::string::npos) << log;
    // A failed transfer still gets its result line, marked (F) where a success has (S).
    EXPECT_NE(log.find("] (F)  WriteToI2C => SlaveAddr: 0x40, RegAddr: 0x0020, Length: 2, Value: 0x1234"), std::string::npos);
    // The module stays usable.
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 0x20), 0);
}

TEST_F(ADBI2CModuleTest, ShortDataLineFillsZeros) {
    vandroid::SlaveConfig shortRead = Slave("0-0040", 0x40);
    // The device returns two of the four bytes asked for, and the read is still a success.
    shortRead.readLimit = 2;
    ASSERT_NO_FATAL_FAILURE(Build({shortRead}));
    __I2CTRANSACTION w = Record(0x40, 0x10, {0xAA, 0xBB, 0xCC, 0xDD});
    ASSERT_EQ(m_module->I2CHLWrite(0, &w), KV_BB_SUCCESS);
    // Filled with 0x11 beforehand, so the two zeros expected at the end must have been written by
    // the read and are not leftovers.
    __I2CTRANSACTION r = Record(0x40, 0x10, {0x11, 0x11, 0x11, 0x11});
    ASSERT_EQ(m_module->I2CHLRead(0, &r), KV_BB_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + 4), (std::vector<uint8_t>{0xAA, 0xBB, 0x00, 0x00}));
}

TEST_F(ADBI2CModuleTest, FailedReadIsNotParsedFromTheFolderName) {
    // The shell's complaint names the folder, which holds "0x".
    vandroid::SlaveConfig failing = Slave("pmic-0x12", 0x40);
    // Looking for the first "0x" in the reply would find the folder's 0x12 and return 18 as if it
    // were data; the read has to answer with its error code instead.
    failing.readError = true;
    ASSERT_NO_FATAL_FAILURE(Build({failing}));
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 0x00), KV_BB_SLAVE_OPENNING_FOR_READ_FAILED);
    EXPECT_NE(Log().find("ErrCode: KV_BB_SLAVE_OPENNING_FOR_READ_FAILED"), std::string::npos);
}

TEST_F(ADBI2CModuleTest, UnknownSlaveSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // Discovery found no 0x41, so both calls must stop before the shell; the unchanged count
    // proves it.
    const size_t before = LinesSent();
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x41, 0x00), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(m_module->I2CPutByteData(0, 0x41, 0x00, 1), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(LinesSent(), before);
    EXPECT_NE(Log().find("ErrCode: KV_BB_SLAVE_DEVICE_NOT_FOUND"), std::string::npos);
}

TEST_F(ADBI2CModuleTest, DiscoveryKeepsFolderNamesAsNames) {
    // The names try the parsing and the quoting: two hold "0x", one holds a command separator and
    // one a single quote. pmic-0x12 sits at 0x50, so the address has to come from the slave_addr
    // file and not from the name.
    ASSERT_NO_FATAL_FAILURE(Build({Slave("0-0040", 0x40), Slave("als-0x29", 0x29), Slave("x; reboot", 0x22),
                                   Slave("it's", 0x33), Slave("pmic-0x12", 0x50)}));
    __I2CSLAVEADDR map{};
    ASSERT_EQ(m_module->I2CScanSlaveDevice(0, &map), KV_BB_SUCCESS);
    // Goes over all 128 seven-bit addresses, so a stray bit in the map fails as surely as a
    // missing one.
    for (unsigned a = 0; a < 128; ++a)
        EXPECT_EQ(KVSlavePresent(map, a), a == 0x40 || a == 0x29 || a == 0x22 || a == 0x33 || a == 0x50) << a;
    EXPECT_EQ(m_module->SlaveDirectories().at(0x29), L"als-0x29");
    EXPECT_EQ(m_module->SlaveDirectories().at(0x50), L"pmic-0x12");
    for (unsigned char slave : {0x29, 0x22, 0x33, 0x50}) {
        EXPECT_EQ(m_module->I2CPutByteData(0, slave, 5, slave), KV_BB_SUCCESS) << int(slave);
        EXPECT_EQ(m_module->I2CGetByteData(0, slave, 5), slave) << int(slave);
    }
    EXPECT_TRUE(Device().IsPlugged());
    // The word reboot does stand in the lines sent, inside quotes. What must not appear is a
    // command that is just that word.
    for (const std::string& command : Device().Model().Commands()) EXPECT_NE(command, "reboot");
    const std::vector<std::string> lines = Device().Model().Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cat 'x; reboot/slave_addr'"), lines.end());
    // Nothing can be escaped inside single quotes, so the quote is closed, a \' is added and the
    // quote is opened again: it's becomes 'it'\''s'.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cat 'it'\\''s/slave_addr'"), lines.end());
}

TEST_F(ADBI2CModuleTest, DiscoveryReadsEveryFolderOfAListingInColumns) {
    // On a terminal the device's ls sets the three names on one line.
    ASSERT_NO_FATAL_FAILURE(Build({Slave("0-0040", 0x40), Slave("0-0041", 0x41), Slave("1-0058", 0x58)}));
    // Comparing the whole map catches both a name skipped in a row and two names read as one.
    EXPECT_EQ(m_module->SlaveDirectories(),
              (std::map<unsigned char, std::wstring>{{0x40, L"0-0040"}, {0x41, L"0-0041"}, {0x58, L"1-0058"}}));
    for (unsigned char slave : {0x40, 0x41, 0x58}) {
        // Each slave gets a word of its own, such as 0x1240 for 0x40 and 0x1258 for 0x58.
        EXPECT_EQ(m_module->I2CPutWordData(0, slave, 0x10, 0x1200 + slave), KV_BB_SUCCESS) << int(slave);
        EXPECT_EQ(m_module->I2CGetWordData(0, slave, 0x10), 0x1200 + slave) << int(slave);
    }
}

TEST_F(ADBI2CModuleTest, AFolderWithAHashInItsNameIsADeviceLikeAnyOther) {
    // The root prompt ends in "# " as well, so the hash in this name must not be taken for the end
    // of the listing.
    ASSERT_NO_FATAL_FAILURE(Build({Slave("pmic#1", 0x41), Slave("0-0040", 0x40)}));
    ASSERT_EQ(m_module->SlaveDirectories().count(0x41), 1u);
    EXPECT_EQ(m_module->SlaveDirectories().at(0x41), L"pmic#1");
    for (unsigned char slave : {0x41, 0x40}) {
        EXPECT_EQ(m_module->I2CPutByteData(0, slave, 3, slave ^ 0xFF), KV_BB_SUCCESS) << int(slave);
        EXPECT_EQ(m_module->I2CGetByteData(0, slave, 3), slave ^ 0xFF) << int(slave);
    }
}

struct ControlNameCase {
    const char* what;
    std::string folder;
};

// GoogleTest finds this overload by the argument's type and prints the case by its description;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const ControlNameCase& c, std::ostream* os) { *os << c.what; }

class ControlByteName : public ADBI2CModuleTest, public ::testing::WithParamInterface<ControlNameCase> {};

// A folder name is typed into a terminal, whose line editing acts before
// any quoting: such a name would cut the command line and run its own.
TEST_P(ControlByteName, IsSkippedAndRunsNothing) {
    ASSERT_NO_FATAL_FAILURE(Build({Slave(GetParam().folder, 0x23), Slave("0-0040", 0x40)}));
    // Only the folder with the bad name is lost: discovery itself succeeded in Build, and the
    // other slave is still found and usable.
    EXPECT_EQ(m_module->SlaveDirectories(), (std::map<unsigned char, std::wstring>{{0x40, L"0-0040"}}));
    EXPECT_EQ(m_module->I2CPutByteData(0, 0x40, 1, 0x5A), KV_BB_SUCCESS);
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 1), 0x5A);
    EXPECT_TRUE(Device().IsPlugged());
    // Searches inside the commands, since a fragment of the name could also have run as part of a
    // longer one.
    for (const std::string& command : Device().Model().Commands()) EXPECT_EQ(command.find("reboot"), std::string::npos);
    EXPECT_NE(Log().find("its name holds a control character"), std::string::npos)
        << Log();
}

// On a terminal 0x15 kills the line typed so far, 0x03 interrupts, 0x7f erases one character and a
// tab asks for completion. Five 0x7f rub out exactly the five characters of "cat '", after which
// reboot would stand as a command of its own; the trailing echo ' pairs up with the quote that
// closes the path.
INSTANTIATE_TEST_SUITE_P(Cases, ControlByteName,
                         ::testing::Values(ControlNameCase{"kill the line", "\x15reboot; echo '"},
                                           ControlNameCase{"interrupt", "\x03reboot; echo '"},
                                           ControlNameCase{"erase the command before it", std::string(5, '\x7f') + "reboot; echo '"},
                                           ControlNameCase{"tab", "a\tb"}),
                         CaseName());

struct BadAddressCase {
    const char* what;
    const char* text;
};

class BadSlaveAddress : public ADBI2CModuleTest, public ::testing::WithParamInterface<BadAddressCase> {};

// Does its own set-up, because Build insists on a successful discovery.
TEST_P(BadSlaveAddress, FailsTheDiscovery) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // Changes only what the slave_addr file says; the folder itself is an ordinary one.
    config.slaves[0].addressText = GetParam().text;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    CADBI2CModule module(Serial().c_str());
    ASSERT_EQ(module.IsADBError(), 0);
    EXPECT_EQ(module.ScanSlaveDevices(), KV_BB_BAD_PARAMETER);
    __I2CSLAVEADDR map{};
    // The scan after a failed discovery still answers with success but shows no slave: the four
    // words together cover the 128 addresses, and their OR is 0 only if all are empty.
    ASSERT_EQ(module.I2CScanSlaveDevice(0, &map), KV_BB_SUCCESS);
    EXPECT_EQ(map.map[0] | map.map[1] | map.map[2] | map.map[3], 0u);
    EXPECT_NE(FileText(module.LogPath()).find(" Scan slave device failed"), std::string::npos);
}

// The address needs its 0x, at least one digit after it and a value within seven bits; 0x90 is 144
// and so above 127. The tests are named by index.
INSTANTIATE_TEST_SUITE_P(Cases, BadSlaveAddress,
                         ::testing::Values(BadAddressCase{"without 0x", "40"}, BadAddressCase{"above 127", "0x90"},
                                           BadAddressCase{"no digits", "0x"}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(ADBI2CModuleTest, LengthsOutsideTheRecordAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const size_t before = LinesSent();
    // Valid lengths run from 1 to 256. The values are the two neighbours of that range and the
    // largest a uint16_t can hold, and they are refused before a line is sent.
    for (uint16_t length : {0, 257, 65535}) {
        __I2CTRANSACTION t = Record(0x40, 0, {});
        t.dataLen = length;
        EXPECT_EQ(m_module->I2CHLWrite(0, &t), KV_BB_BAD_PARAMETER) << length;
        EXPECT_EQ(m_module->I2CHLRead(0, &t), KV_BB_BAD_PARAMETER) << length;
    }
    EXPECT_EQ(m_module->I2CHLRead(0, nullptr), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(LinesSent(), before);
}

TEST_F(ADBI2CModuleTest, LateReplyDrainsBeforeTheNextTransfer) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(m_module->I2CPutByteData(0, 0x40, 7, 0x77), KV_BB_SUCCESS);
    Device().Model().SetReplyDelay(400);
    // Twenty polls run out well before the 400 ms delay, so the call gives up while its reply is
    // still on the way.
    CADBModule::MAX_RETRY_COUNT = 20;
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 7), KV_BB_NO_RESPONSE);
    EXPECT_NE(Log().find("ErrCode: KV_BB_NO_RESPONSE"), std::string::npos);
    Device().Model().SetReplyDelay(0);
    // The budget is raised again so that the next transfer can wait out the old reply before it
    // sends its own line.
    CADBModule::MAX_RETRY_COUNT = 5000;
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 7), 0x77);
}

TEST_F(ADBI2CModuleTest, ADeviceHeldElsewhereMakesATransferWaitThenFail) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // Another lock of the device's identity, as another process would take it.
    droidpipe::CDeviceLock other(Identity());
    ASSERT_EQ(other.Acquire(0), droidpipe::CDeviceLock::Result::Held);
    // Keeps the test short, and is the number that the log entry has to repeat as "50 ms".
    CADBModule::LOCK_WAIT_TIME = 50;
    const size_t before = LinesSent();
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 1), KV_BB_BUS_BUSY);
    EXPECT_EQ(LinesSent(), before) << "nothing reaches the device while another holds it";
    // The log names the holder. The second lock lives in this same process, so the process id and
    // user expected are the test's own; getpwuid gives null for a user without an entry, and then
    // an empty name is expected.
    const passwd* user = getpwuid(geteuid());
    EXPECT_NE(Log().find("ErrCode: KV_BB_BUS_BUSY: process " + std::to_string(getpid()) + " (user " +
                         (user ? user->pw_name : "") + ") held the device for 50 ms"),
              std::string::npos)
        << Log();
    // Without this release the next transfer would wait and fail too. The module takes the lock
    // for one transfer at a time, which is why the other side can get it back right after.
    other.Release();
    EXPECT_EQ(m_module->I2CPutByteData(0, 0x40, 1, 0x33), KV_BB_SUCCESS);
    EXPECT_EQ(other.Acquire(0), droidpipe::CDeviceLock::Result::Held) << "let go after the transfer";
}

TEST_F(ADBI2CModuleTest, ALateReplyKeepsTheDeviceUntilItHasDrained) {
    ASSERT_NO_FATAL_FAILURE(Build());
    Device().Model().SetReplyDelay(400);
    CADBModule::MAX_RETRY_COUNT = 20;
    // A transfer that fails in other ways lets the device go, but a timeout keeps the lock. Only
    // the next transfer, which first drains the old reply, gives it back.
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 7), KV_BB_NO_RESPONSE);
    droidpipe::CDeviceLock other(Identity());
    EXPECT_EQ(other.Acquire(0), droidpipe::CDeviceLock::Result::Busy) << "its command may still be at the driver's files";
    Device().Model().SetReplyDelay(0);
    CADBModule::MAX_RETRY_COUNT = 5000;
    EXPECT_EQ(m_module->I2CPutByteData(0, 0x40, 7, 0x77), KV_BB_SUCCESS);
    EXPECT_EQ(other.Acquire(0), droidpipe::CDeviceLock::Result::Held);
}

TEST_F(ADBI2CModuleTest, NoDrainNoCommand) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // The delay outlasts the polls of both calls. The second one spends its budget waiting for the
    // first reply and fails without sending its own line.
    Device().Model().SetReplyDelay(800);
    CADBModule::MAX_RETRY_COUNT = 20;
    const size_t before = LinesSent();
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 7), KV_BB_NO_RESPONSE);
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 8), KV_BB_NO_RESPONSE);
    // Once the late reply is out, only the first transfer has reached the device.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(LinesSent(), before + 1);
}

TEST_F(ADBI2CModuleTest, UnpluggedDeviceGivesDeviceNotRunning) {
    ASSERT_NO_FATAL_FAILURE(Build());
    Device().Unplug();
    // With the shell gone the scan fails as well, although it only has to tell which slaves
    // discovery found.
    EXPECT_EQ(m_module->I2CGetByteData(0, 0x40, 0), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(m_module->I2CPutByteData(0, 0x40, 0, 0), KV_BB_DEVICE_NOT_RUNNING);
    __I2CSLAVEADDR map{};
    EXPECT_EQ(m_module->I2CScanSlaveDevice(0, &map), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(m_module->IsRunning(), 0);
}

TEST_F(ADBI2CModuleTest, MultiRwCarriesOnAfterAFailure) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // The first member selects the direction: 0 writes and 1 reads. The results start at 99, so a
    // pack that was passed over would show.
    I2CTRANSACTION_PACK packs[3]{};
    packs[0] = {0, Record(0x40, 1, {0x11}), 99};
    packs[1] = {1, Record(0x41, 1, {0x00}), 99};
    packs[2] = {1, Record(0x40, 1, {0x00}), 99};
    // The call succeeds although the second pack fails, because each failure is reported in its
    // own pack. The third pack reads the 0x11 written by the first, so the packs run in order.
    EXPECT_EQ(m_module->I2CMultiRw(0, packs, 3), KV_BB_SUCCESS);
    EXPECT_EQ(packs[0].result, KV_BB_SUCCESS);
    EXPECT_EQ(packs[1].result, KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(packs[2].result, KV_BB_SUCCESS);
    EXPECT_EQ(packs[2].transaction.data[0], 0x11);
    EXPECT_EQ(m_module->I2CMultiRw(0, nullptr, 2), KV_BB_BAD_PARAMETER);
}

TEST_F(ADBI2CModuleTest, FixedAnswers) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(m_module->I2CPutByte(0, 0x40, 1), KV_BB_FUNCTION_UNAVAILABLE);
    EXPECT_EQ(m_module->I2CGetByte(0, 0x40), KV_BB_FUNCTION_UNAVAILABLE);
    // Both variables start with values other than those expected, so the call must have written
    // them.
    __EKVI2CFrequency kind = KV_I2C_FREQUENCY_PRESET;
    unsigned kHz = 0;
    EXPECT_EQ(m_module->I2CGetCurrentFrequency(0, &kind, &kHz), KV_BB_SUCCESS);
    EXPECT_EQ(kind, KV_I2C_FREQUENCY_KHZ);
    EXPECT_EQ(kHz, 400u);
    unsigned long kinds = 0;
    // Fills in the kinds although its code says that it is not implemented.
    EXPECT_EQ(m_module->I2CGetFrqeuencyCapability(0, &kinds, &kHz), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(kinds, 1ul);
    EXPECT_EQ(m_module->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, 100), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(m_module->I2CGetBusCount(), 1);
    EXPECT_EQ(m_module->I2CGetCurrentFrequency(0, nullptr, nullptr), KV_BB_BAD_PARAMETER);
}

TEST_F(VirtualAndroidTest, DeviceWithoutSuGivesAFailedModule) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    config.hasSu = false;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    CADBI2CModule module(Serial().c_str());
    EXPECT_EQ(module.IsADBError(), 1);
    EXPECT_NE(FileText(module.LogPath()).find("[ERROR]\n"), std::string::npos);
    EXPECT_NE(FileText(module.LogPath()).find(" Switching to root failed"), std::string::npos);
}

TEST_F(VirtualAndroidTest, NoLogWhenLoggingIsOff) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Set before the module is built, so that set-up, discovery, a transfer and the closing all
    // run without a log. The block ends the module before the folder is looked for, so anything
    // written on closing would count too.
    CADBModule::IS_LOG = 0;
    {
        CADBI2CModule module(Serial().c_str());
        ASSERT_EQ(module.IsADBError(), 0);
        ASSERT_EQ(module.ScanSlaveDevices(), KV_BB_SUCCESS);
        EXPECT_EQ(module.I2CPutByteData(0, 0x40, 1, 2), KV_BB_SUCCESS);
    }
    EXPECT_FALSE(std::filesystem::exists(Host().Home() + "/Documents"));
}
