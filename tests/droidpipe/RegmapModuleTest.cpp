// The regmap module on a virtual device through the real adb client: the
// modes it learns from "support_mode", the mode files it writes and reads,
// the cache switched for every device, the I/O log, and its log texts.
#include "droidpipe/RegmapModule.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "shared/KVResult.h"
#include "tests/droidpipe/VirtualAndroid.h"

using droidpipe::CADBModule;
using droidpipe::CRegmapModule;

namespace {

// Build goes first in a test: it connects the virtual device, starts the module on it and hands
// over the slave folders. Tests then call the module and compare three things: the shell lines the
// device received, the state of its driver, and the module's log file.
class RegmapModuleTest : public VirtualAndroidTest {
protected:
    // Connects the device and builds the module on it, with the slave
    // folders the board's discovery would have found.
    void Build(vandroid::DeviceConfig config = vandroid::DeviceConfig::Default()) {
        // A fatal failure inside a helper returns from that helper only; the macro makes the
        // caller stop as well. Tests wrap Build in it for the same reason.
        ASSERT_NO_FATAL_FAILURE(Connect(config));
        m_module = std::make_unique<CRegmapModule>(Serial().c_str());
        ASSERT_EQ(m_module->IsADBError(), 0) << Log();
        for (const vandroid::SlaveConfig& slave : config.slaves)
            m_module->SetSlaveDirectory(static_cast<unsigned char>(slave.address), KVToWide(slave.directory));
    }
    void TearDown() override {
        // The module uses the device, so it has to go before the base class takes the device down.
        m_module.reset();
        VirtualAndroidTest::TearDown();
    }
    std::string Log() const { return m_module ? FileText(m_module->LogPath()) : std::string(); }
    // Taken as a mark before the calls under test. LinesSince then leaves out what the module sent
    // while it was being built.
    size_t LinesSent() { return Device().Model().Lines().size(); }
    std::vector<std::string> LinesSince(size_t first) {
        const std::vector<std::string> lines = Device().Model().Lines();
        return std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end());
    }
    // The index is a position in the driver's list, not a slave address.
    vandroid::RegmapDriver::Slave& DriverSlave(size_t i) { return *Device().Model().Driver().Slaves()[i]; }

    std::unique_ptr<CRegmapModule> m_module;
};

}  // namespace

TEST_F(RegmapModuleTest, LearnsTheModesNumberedAndNamedFromTheListing) {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_EQ(m_module->GetBlockModeCount(), 2);
    // Each table is numbered from 0 on its own, and the comparison covers names, numbers and
    // order.
    EXPECT_EQ(m_module->BlockModes(), (CRegmapModule::ModeTable{{L"IO_BY_BYTE", 0}, {L"IO_BY_BLOCK", 1}}));
    EXPECT_EQ(m_module->CacheModes(), (CRegmapModule::ModeTable{{L"CACHE_DISABLE", 0}, {L"CACHE_WR_THROUGH", 1}}));
    EXPECT_STREQ(m_module->GetBlockMode(0), L"IO_BY_BYTE");
    EXPECT_STREQ(m_module->GetBlockMode(1), L"IO_BY_BLOCK");
    EXPECT_STREQ(m_module->GetCacheMode(1), L"CACHE_WR_THROUGH");
    // An index past the table or below zero gives null. Without an argument the same name answers
    // something else: the mode found by the last scan.
    EXPECT_EQ(m_module->GetBlockMode(2), nullptr);
    EXPECT_EQ(m_module->GetBlockMode(-1), nullptr);
    EXPECT_EQ(m_module->GetCacheMode(2), nullptr);
    // Copied into a string, so the comparison holds the first answer's text even if the second
    // call returned the same storage.
    const std::wstring first = m_module->GetBlockMode(0);
    EXPECT_EQ(first, m_module->GetBlockMode(0)) << "asked again, the same name";
    // Read from the first device's folder, quoted for the shell.
    const std::vector<std::string> lines = Device().Model().Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cat '0-0040/support_mode'"), lines.end());
}

TEST_F(RegmapModuleTest, EntryLinesGiveTheirFirstDigitAndTheTextFromIO) {
    // The number of a mode is the first digit of its line alone.
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // "support_mode" numbers its lines 0 to 12: line 12 begins with the digits 1 and 2.
    config.blockModes = {"IO_A", "IO_B", "IO_C", "IO_D", "IO_E", "IO_F", "IO_G", "IO_H", "IO_I", "IO_J", "IO_K", "PLAIN", "IO_TWELVE"};
    ASSERT_NO_FATAL_FAILURE(Build(config));
    const CRegmapModule::ModeTable& modes = m_module->BlockModes();
    EXPECT_EQ(modes.size(), 13u);
    EXPECT_NE(std::find(modes.begin(), modes.end(), std::make_pair(std::wstring(L"IO_TWELVE"), 1)), modes.end());
    EXPECT_NE(std::find(modes.begin(), modes.end(), std::make_pair(std::wstring(L"11: PLAIN"), 1)), modes.end())
        << "a name without IO is the whole line";
}

TEST_F(RegmapModuleTest, ADriverWithoutDevicesHasNoModes) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // The modes are read from a device's folder, so without a device there is no file to ask. That
    // is no error: the module still starts, with empty tables.
    config.slaves.clear();
    ASSERT_NO_FATAL_FAILURE(Build(config));
    EXPECT_EQ(m_module->GetBlockModeCount(), 0);
    EXPECT_EQ(m_module->GetCacheModeCount(), 0);
    EXPECT_EQ(m_module->GetBlockMode(0), nullptr);
}

TEST_F(RegmapModuleTest, SetsAndScansTheModesOfADevice) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(m_module->GetBlockMode(), nullptr) << "nothing scanned yet";
    EXPECT_EQ(m_module->GetCacheMode(), nullptr);
    const size_t before = LinesSent();
    ASSERT_EQ(m_module->SetBlockMode(0x40, L"IO_BY_BYTE"), KV_BB_SUCCESS);
    ASSERT_EQ(m_module->SetCacheMode(0x40, L"CACHE_DISABLE"), KV_BB_SUCCESS);
    // The name is looked up in the learned table and its number is written: IO_BY_BYTE and
    // CACHE_DISABLE are both 0. Each set sends exactly one line, without reading the file back.
    EXPECT_EQ(LinesSince(before), (std::vector<std::string>{"echo 0 > '0-0040/block'", "echo 0 > '0-0040/cache_mode'"}));
    EXPECT_EQ(DriverSlave(0).blockMode, 0u);
    EXPECT_EQ(DriverSlave(0).cacheMode, 0u);

    ASSERT_EQ(m_module->ScanBlockMode(0x40), KV_BB_SUCCESS);
    EXPECT_STREQ(m_module->GetBlockMode(), L"IO_BY_BYTE");
    ASSERT_EQ(m_module->ScanCacheMode(0x40), KV_BB_SUCCESS);
    // The file reads "Cache mode: CACHE_DISABLE": the mode's name, which SetCacheMode takes back.
    EXPECT_STREQ(m_module->GetCacheMode(), L"CACHE_DISABLE");
    // What a scan returns can be passed straight to the setter, so a caller may save a mode and
    // put it back later.
    EXPECT_EQ(m_module->SetCacheMode(0x40, m_module->GetCacheMode()), KV_BB_SUCCESS);

    ASSERT_EQ(m_module->SetCacheMode(0x40, L"CACHE_WR_THROUGH"), KV_BB_SUCCESS);
    ASSERT_EQ(m_module->ScanCacheMode(0x40), KV_BB_SUCCESS);
    EXPECT_STREQ(m_module->GetCacheMode(), L"CACHE_WR_THROUGH");
    const std::string log = Log();
    EXPECT_NE(log.find("] (S) SetBlockMode => SlaveAddr: 0x0040, Mode: IO_BY_BYTE"), std::string::npos) << log;
    EXPECT_NE(log.find("] (S) SetCacheMode => SlaveAddr: 0x0040, Mode: CACHE_DISABLE"), std::string::npos) << log;
    // Scans log under the name GetBlockMode, and just when they fail; sets log success as well.
    EXPECT_EQ(log.find("GetBlockMode =>"), std::string::npos) << "a successful scan writes no entry";
}

TEST_F(RegmapModuleTest, ModeNamesMatchExactly) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const size_t before = LinesSent();
    // The comparison is case-sensitive, and an unknown or null name is refused before a line goes
    // to the device, yet still logged as an error.
    EXPECT_EQ(m_module->SetCacheMode(0x40, L"cache_disable"), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_module->SetBlockMode(0x40, L"IO_BY_PAGE"), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_module->SetBlockMode(0x40, nullptr), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(LinesSent(), before) << "nothing sent";
    EXPECT_NE(Log().find("[ERROR]\nErrCode: KV_BB_BAD_PARAMETER\n"), std::string::npos);
    EXPECT_NE(Log().find("] (F) SetCacheMode => SlaveAddr: 0x0040, Mode: cache_disable"), std::string::npos);
}

TEST_F(RegmapModuleTest, UnknownSlavesSendNothing) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const size_t before = LinesSent();
    // No folder was set for 0x41, so there is no path to write to or read from. The call fails
    // before the shell is used.
    EXPECT_EQ(m_module->SetBlockMode(0x41, L"IO_BY_BYTE"), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(m_module->SetCacheMode(0x41, L"CACHE_DISABLE"), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(m_module->ScanBlockMode(0x41), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(m_module->ScanCacheMode(0x41), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(m_module->EnableIOLog(0x41), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(m_module->DisableIOLog(0x41), KV_BB_SLAVE_DEVICE_NOT_FOUND);
    EXPECT_EQ(LinesSent(), before);
    const std::string log = Log();
    // The second space before EnableIOLog lines it up with DisableIOLog and is part of the text.
    for (const char* text : {"(F) GetBlockMode => SlaveAddr: 0x0041", "(F) GetCacheMode => SlaveAddr: 0x0041",
                             "(F)  EnableIOLog => SlaveAddr: 0x0041", "(F) DisableIOLog => SlaveAddr: 0x0041"})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

TEST_F(RegmapModuleTest, ForceDisableCacheWithoutDevicesSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // This second module on the same device is never given a slave folder. Switching the cache of
    // no devices counts as success.
    CRegmapModule bare(Serial().c_str());
    ASSERT_EQ(bare.IsADBError(), 0);
    // Taken after bare was built, so the lines its constructor sent are not counted.
    const size_t before = LinesSent();
    EXPECT_EQ(bare.ForceDisableCache(), KV_BB_SUCCESS);
    EXPECT_EQ(bare.ForceEnableCache(), KV_BB_SUCCESS);
    EXPECT_EQ(LinesSent(), before);
}

TEST_F(RegmapModuleTest, ForceCacheSwitchesEveryDeviceInAddressOrder) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // The higher address is configured first, yet its line is expected second: the order follows
    // the addresses, not the order in which the folders were set.
    config.slaves = {Slave("1-0050", 0x50), Slave("0-0040", 0x40)};
    ASSERT_NO_FATAL_FAILURE(Build(config));
    size_t before = LinesSent();
    ASSERT_EQ(m_module->ForceDisableCache(), KV_BB_SUCCESS);
    EXPECT_EQ(LinesSince(before),
              (std::vector<std::string>{"echo 0 > '0-0040/cache_mode'", "echo 0 > '1-0050/cache_mode'"}));
    EXPECT_EQ(DriverSlave(0).cacheMode, 0u);
    EXPECT_EQ(DriverSlave(1).cacheMode, 0u);
    before = LinesSent();
    ASSERT_EQ(m_module->ForceEnableCache(), KV_BB_SUCCESS);
    // Enabling writes 1, the number this listing gives CACHE_WR_THROUGH.
    EXPECT_EQ(LinesSince(before),
              (std::vector<std::string>{"echo 1 > '0-0040/cache_mode'", "echo 1 > '1-0050/cache_mode'"}));
    EXPECT_EQ(DriverSlave(0).cacheMode, 1u);
    EXPECT_EQ(DriverSlave(1).cacheMode, 1u);
}

TEST_F(RegmapModuleTest, ADriverWithoutCacheDisableFailsTheSwitch) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // CACHE_WR_THROUGH now has the number 0. Disabling still fails, because the mode is looked up
    // by its name: a fixed 0 would have switched the cache to another mode and reported success.
    config.cacheModes = {"CACHE_WR_THROUGH", "CACHE_WR_BACK"};
    ASSERT_NO_FATAL_FAILURE(Build(config));
    EXPECT_EQ(m_module->ForceDisableCache(), KV_BB_BAD_PARAMETER);
}

TEST_F(RegmapModuleTest, TheIOLogSwitch) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const size_t before = LinesSent();
    ASSERT_EQ(m_module->EnableIOLog(0x40), KV_BB_SUCCESS);
    EXPECT_TRUE(DriverSlave(0).ioLog);
    ASSERT_EQ(m_module->DisableIOLog(0x40), KV_BB_SUCCESS);
    EXPECT_FALSE(DriverSlave(0).ioLog);
    // The I/O log has no mode names to look up; 1 and 0 are written directly.
    EXPECT_EQ(LinesSince(before), (std::vector<std::string>{"echo 1 > '0-0040/io_log'", "echo 0 > '0-0040/io_log'"}));
    const std::string log = Log();
    EXPECT_NE(log.find("] (S)  EnableIOLog => SlaveAddr: 0x0040"), std::string::npos) << log;
    EXPECT_NE(log.find("] (S) DisableIOLog => SlaveAddr: 0x0040"), std::string::npos) << log;
}

TEST_F(RegmapModuleTest, AShellThatEndedAnswersNotRunning) {
    ASSERT_NO_FATAL_FAILURE(Build());
    // From here on the shell is gone. Setting and scanning both report it, and the failed scan
    // leaves no mode behind, so GetBlockMode stays null.
    Device().Unplug();
    EXPECT_EQ(m_module->SetCacheMode(0x40, L"CACHE_DISABLE"), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(m_module->ScanBlockMode(0x40), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(m_module->GetBlockMode(), nullptr);
    EXPECT_NE(Log().find("ErrCode: KV_BB_DEVICE_NOT_RUNNING"), std::string::npos);
}

TEST_F(RegmapModuleTest, NoAnswerWhileLearningFailsTheModule) {
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    // Holds back each cat, the command that reads "support_mode", for longer than the module is
    // allowed to wait below.
    config.commandDelayMs["cat"] = 1500;
    ASSERT_NO_FATAL_FAILURE(Connect(config));
    // The limit is static and the constructor already does the learning, so it has to be lowered
    // before the module is built.
    CADBModule::MAX_RETRY_COUNT = 100;
    CRegmapModule module(Serial().c_str());
    // A constructor returns nothing, so the failure is kept for IsADBError. The log is open by
    // then and can be read for the reason.
    EXPECT_EQ(module.IsADBError(), 1);
    const std::string log = FileText(module.LogPath());
    EXPECT_NE(log.find("[ERROR]\nErrCode: ADB is not responding\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] (F) Cat Block/Cache Mode"), std::string::npos) << log;
}
