#include "droidpipe/ADBBoard.h"

#include <thread>

#include "droidpipe/BridgeInfo.h"
#include "droidpipe/DroidpipeSettings.h"
#include "shared/TextConvert.h"

namespace droidpipe {

CADBBoard::CADBBoard(BRIDGEDEVICEINFO* info) : m_info(info) {
    ReadDroidpipeSettings(DroidpipeIniPath());
    if (!m_info) return;
    // Three shell start-ups at once cost about as long as one.
    const std::wstring serial = Serial();
    std::thread i2c([&] { m_i2c = std::make_unique<CADBI2CModule>(serial.c_str()); });
    std::thread ext([&] { m_ext = std::make_unique<CADBExtModule>(serial.c_str()); });
    std::thread regmap([&] { m_regmap = std::make_unique<CRegmapModule>(serial.c_str()); });
    i2c.join();
    ext.join();
    regmap.join();
    if (!IsRunning() || IsADBError()) return;
    // Linux sleeps are fine-grained already: there is no timer resolution
    // to raise for the 1 ms pauses of the shells.
    if (!DiscoverSlaves() || !JoinConnectionCount()) MarkFailed();
}

CADBBoard::~CADBBoard() {
    LeaveConnectionCount();
    m_regmap.reset();
    m_ext.reset();
    m_i2c.reset();
    FreeBridgeInfo(m_info);
}

std::wstring CADBBoard::Serial() const { return KVToWide(m_info && m_info->devicePath ? m_info->devicePath : ""); }

void CADBBoard::LogError(const std::wstring& message) {
    if (m_i2c) m_i2c->LogMsg(message, true);
}

void CADBBoard::MarkFailed() {
    for (CADBModule* module : {static_cast<CADBModule*>(m_i2c.get()), static_cast<CADBModule*>(m_ext.get()),
                               static_cast<CADBModule*>(m_regmap.get())})
        if (module) module->SetADBError();
}

bool CADBBoard::DiscoverSlaves() {
    if (m_i2c->ScanSlaveDevices() != KV_BB_SUCCESS) return false;
    for (const auto& [address, directory] : m_i2c->SlaveDirectories()) {
        m_ext->SetSlaveDirectory(address, directory);
        m_regmap->SetSlaveDirectory(address, directory);
    }
    return true;
}

bool CADBBoard::JoinConnectionCount() {
    m_count = std::make_unique<CConnectionCount>(Serial());
    return m_count->Join([this] { return m_regmap->ForceDisableCache(); },
                         [this](const std::wstring& message) { LogError(message); }) == 1;
}

void CADBBoard::LeaveConnectionCount() {
    if (!m_count) return;
    if (m_count->IsOpen() && !IsADBError())
        m_count->Leave([this] {
            if (IsRunning()) m_regmap->ForceEnableCache();
        });
    m_count->Close();
}

int CADBBoard::IsRunning() {
    if (!m_i2c || !m_ext || !m_regmap) return 0;
    const int i2c = m_i2c->IsRunning();
    return i2c && m_ext->IsRunning() && m_regmap->IsRunning() ? 1 : 0;
}

int CADBBoard::IsADBError() const {
    if (!m_i2c || !m_ext || !m_regmap) return 1;
    return m_i2c->IsADBError() || m_ext->IsADBError() || m_regmap->IsADBError() ? 1 : 0;
}

IKVI2CModule* CADBBoard::GetI2CModule() {
    if (!m_i2c) {
        if (!m_info) return nullptr;
        m_i2c = std::make_unique<CADBI2CModule>(Serial().c_str());
    }
    return m_i2c->IsRunning() && !m_i2c->IsADBError() ? m_i2c.get() : nullptr;
}

IKVExtendedModule* CADBBoard::GetExtendedModule(const char* name) {
    if (!m_info || !name) return nullptr;
    if (!m_ext) m_ext = std::make_unique<CADBExtModule>(Serial().c_str());
    if (m_ext->IsModule(name)) return !m_ext->IsADBError() && m_ext->IsRunning() ? m_ext.get() : nullptr;
    if (!m_regmap) m_regmap = std::make_unique<CRegmapModule>(Serial().c_str());
    if (m_regmap->IsModule(name)) return !m_regmap->IsADBError() && m_regmap->IsRunning() ? m_regmap.get() : nullptr;
    return nullptr;
}

int CADBBoard::FirmwareCheck(unsigned int* required, unsigned int* current) {
    if (current) *current = FIRMWARE;
    return required && *required <= FIRMWARE ? 1 : 0;
}

}  // namespace droidpipe
