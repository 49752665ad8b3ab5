// The board conformance suite over adb, with a virtual device and a
// regmap256 chip behind its driver: the I2C module in a board that answers
// only what the suite asks of a board, and the library's own board as
// ConnectBridgeBoard hands it out.
#include "droidpipe/ADBI2CModule.h"
#include "droidpipe/DroidpipeExports.h"

#include <gtest/gtest.h>

#include "shared/common/TextConvert.h"
#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"
#include "tests/support/BoardConformance.h"

namespace {

// Supplies the two boards on which the shared conformance suite runs, each over a virtual device
// of its own with the chip at 0x50. This class wraps a bare I2C module and answers the other board
// calls with fixed values or null; Connect returns it, or null if its setup failed.
// ConnectExported takes the board from the library's exports instead and ties it to the server and
// device it needs.
class I2COverAdbBoard : public IKVBridgeBoard {
public:
    I2COverAdbBoard() {
        // These settings are static, so a value left by an earlier test in the process, such as a
        // shortened MAX_RETRY_COUNT, would still apply here.
        droidpipe::CADBModule::RestoreDefaults();
        vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
        config.slaves[0].address = 0x50;
        m_device = std::make_unique<vandroid::VirtualDevice>(config);
        // The server has to run before the device can be connected to it. A constructor cannot
        // return a failure, so leaving early keeps m_ready false for Connect to see.
        if (!m_host.Start() || !m_device->Start() || !m_host.Connect(m_device->Serial())) return;
        m_serial = m_device->Serial();
        m_module = std::make_unique<droidpipe::CADBI2CModule>(KVToWide(m_serial).c_str());
        m_ready = !m_module->IsADBError() && m_module->ScanSlaveDevices() == KV_BB_SUCCESS;
        m_info.vendor = const_cast<char*>("Korvane Technology Corporation");
        m_info.boardName = const_cast<char*>("Virtual ADB Tunnel");
        m_info.libraryName = const_cast<char*>("Droidpipe");
        m_info.reserved = const_cast<char*>("");
        m_info.versionText = const_cast<char*>("1.0.0");
        // Points into m_serial, which must stay unchanged for as long as the record is in use.
        m_info.devicePath = m_serial.data();
    }
    ~I2COverAdbBoard() override {
        // The module goes first, while the device and server it talks through still run. The
        // server is the first member declared and is therefore destroyed last.
        m_module.reset();
        m_device.reset();
    }
    bool Ready() const { return m_ready; }

    IKVI2CModule* GetI2CModule() override { return m_module.get(); }
    IKVGPIOModule* GetGPIOModule() override { return nullptr; }
    IKVExtendedModule* GetExtendedModule(const char*) override { return nullptr; }
    int FirmwareCheck(unsigned int* required, unsigned int* current) override {
        *current = 0x101;
        // A requirement of 0x101 is met, 0x102 is not.
        return *required <= 0x101 ? 1 : 0;
    }
    BRIDGEDEVICEINFO* GetBridgeboardInfo() override { return &m_info; }

private:
    vandroid::AdbHost m_host;
    std::unique_ptr<vandroid::VirtualDevice> m_device;
    std::string m_serial;
    std::unique_ptr<droidpipe::CADBI2CModule> m_module;
    BRIDGEDEVICEINFO m_info{};
    bool m_ready = false;
};

std::shared_ptr<IKVBridgeBoard> Connect() {
    auto board = std::make_shared<I2COverAdbBoard>();
    return board->Ready() ? board : nullptr;
}

// The device and its server for as long as the board is held.
struct SExportedBoard {
    // The destructor's body runs before the members are destroyed, so the board is disconnected
    // while its device and server are still there.
    ~SExportedBoard() {
        if (board) DisconnectBridgeBoard(board);
    }
    vandroid::AdbHost host;
    std::unique_ptr<vandroid::VirtualDevice> device;
    IKVBridgeBoard* board = nullptr;
};

std::shared_ptr<IKVBridgeBoard> ConnectExported() {
    droidpipe::CADBModule::RestoreDefaults();
    auto owner = std::make_shared<SExportedBoard>();
    vandroid::DeviceConfig config = vandroid::DeviceConfig::Default();
    config.slaves[0].address = 0x50;
    owner->device = std::make_unique<vandroid::VirtualDevice>(config);
    if (!owner->host.Start() || !owner->device->Start() || !owner->host.Connect(owner->device->Serial())) return nullptr;
    // The listing must come before ConnectBridgeBoard(0), which picks from it.
    if (GetBoardCount() != 1) return nullptr;
    owner->board = ConnectBridgeBoard(0);
    // The returned pointer shows the board but shares ownership of the SExportedBoard. Dropping
    // the last copy therefore disconnects the board through the library instead of deleting it.
    return owner->board ? std::shared_ptr<IKVBridgeBoard>(owner, owner->board) : nullptr;
}

}  // namespace

// In both entries 0x50 is the address set in the device's configuration. The first lists no
// extended modules, as its GetExtendedModule answers null; the second names the two that the
// library's board hands out.
INSTANTIATE_TEST_SUITE_P(Droidpipe, BoardConformance,
                         ::testing::Values(SBoardUnderTest{"i2c over adb", Connect, 0x50, 0x51, 0x101, {}, false, 0,
                                                           KV_BB_FUNCTION_UNAVAILABLE},
                                           SBoardUnderTest{"the library's board", ConnectExported, 0x50, 0x51, 0x101,
                                                           {KV_EXT_ADB_CTRL_MODULE, KV_EXT_REGMAP_MODULE}, false, 0,
                                                           KV_BB_FUNCTION_UNAVAILABLE}),
                         CaseName());
