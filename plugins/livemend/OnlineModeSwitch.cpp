// The online-mode switch of Read ID: a chip found at its update address is
// left as it is; any other chip is power-cycled and, once it answers at its
// ordinary address, told to move to the update address.
#include <chrono>
#include <thread>
#include <vector>

#include "plugins/frame/MillisecondWait.h"
#include "plugins/frame/I2CTransfer.h"
#include "plugins/livemend/OnlineChip.h"
#include "plugins/livemend/OnlineSettings.h"
#include "plugins/livemend/OnlineUpdate.h"
#include "plugins/livemend/ScannedAddresses.h"

using namespace livemend;

namespace {

// The addresses 1 to 127 that answered a scan, in ascending order; none
// when the scan failed.
std::vector<uint8_t> ScanBus(IKVI2CModule* i2c) {
    __I2CSLAVEADDR map{};
    std::vector<uint8_t> present;
    if (i2c->I2CScanSlaveDevice(I2C_BUS, &map) < 0) return present;
    for (unsigned address = 1; address < 128; ++address)
        if (KVSlavePresent(map, address)) present.push_back(static_cast<uint8_t>(address));
    return present;
}

bool Contains(const std::vector<uint8_t>& addresses, uint8_t address) {
    for (uint8_t a : addresses)
        if (a == address) return true;
    return false;
}

}  // namespace

bool CKV4631OnlineUpdate::SwitchToOnlineMode() {
    m_slaveAddress = AddressFromSetting(Profile().GetString(ADDRESS_SECTION, SLAVE_ADDRESS_KEY, SWITCH_ADDRESS_DEFAULT));
    m_onlineAddress = AddressFromSetting(Profile().GetString(ADDRESS_SECTION, ONLINE_ADDRESS_KEY, SWITCH_ADDRESS_DEFAULT));

    if (Contains(ScanBus(m_i2c), m_onlineAddress)) return true;

    // The chip starts afresh in its ordinary mode. The pins' answers are not
    // examined: a chip that did not restart simply does not turn up below.
    m_gpio->GPIOSetDirection(SUPPLY_PIN, 1);
    m_gpio->GPIOSetLevel(SUPPLY_PIN, 0);
    KVWaitMilliseconds(POWER_OFF_MS);
    m_gpio->GPIOSetLevel(SUPPLY_PIN, 1);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    std::vector<uint8_t> seen;
    Messages().SetError(ScannedAddressMessage(seen));
    for (;;) {
        for (uint8_t address : ScanBus(m_i2c)) {
            if (address == m_slaveAddress) {
                Messages().SetError(std::string());
                Progress(1.0);
                KVI2CWrite(m_i2c, I2C_BUS, address, 1, SWITCH_REGISTER, UPDATE_MODE_VALUE, sizeof UPDATE_MODE_VALUE);
                Profile().WriteInt(ADDRESS_SECTION, TEMP_ADDRESS_KEY, m_onlineAddress);
                m_link.AnnounceOnlineAddress(m_onlineAddress);
                return true;
            }
            if (!Contains(seen, address)) {
                seen.push_back(address);
                Messages().SetError(ScannedAddressMessage(seen));
            }
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        Progress(static_cast<double>(elapsed) / SCAN_WINDOW_MS);
        if (elapsed >= SCAN_WINDOW_MS) {
            if (seen.empty()) Messages().SetError(std::string());
            return false;
        }
        // A real board's scan takes milliseconds; pacing keeps a simulated
        // bench's bus log to a readable size.
        std::this_thread::sleep_for(std::chrono::milliseconds(SCAN_INTERVAL_MS));
    }
}
