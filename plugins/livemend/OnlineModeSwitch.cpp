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

// The addresses 1 to 127 that answered a scan, in ascending order; the
// board's code when the scan itself failed.
int ScanBus(IKVI2CModule* i2c, std::vector<uint8_t>& present, CKVBusFailure& failure) {
    __I2CSLAVEADDR map{};
    present.clear();
    const int r = i2c->I2CScanSlaveDevice(I2C_BUS, &map);
    if (r < 0) return failure.Note(r, "The I2C bus scan");
    for (unsigned address = 1; address < 128; ++address)
        if (KVSlavePresent(map, address)) present.push_back(static_cast<uint8_t>(address));
    return 0;
}

bool Contains(const std::vector<uint8_t>& addresses, uint8_t address) {
    for (uint8_t a : addresses)
        if (a == address) return true;
    return false;
}

}  // namespace

int CKV4631OnlineUpdate::SwitchToOnlineMode() {
    m_slaveAddress = AddressFromSetting(Profile().GetString(ADDRESS_SECTION, SLAVE_ADDRESS_KEY, SWITCH_ADDRESS_DEFAULT));
    m_onlineAddress = AddressFromSetting(Profile().GetString(ADDRESS_SECTION, ONLINE_ADDRESS_KEY, SWITCH_ADDRESS_DEFAULT));

    std::vector<uint8_t> present;
    if (const int r = ScanBus(m_i2c, present, BusFailure())) return r;
    if (Contains(present, m_onlineAddress)) return KV_MP_SUCCESS;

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
        // A board that cannot scan has no chip to find: no use waiting out the window.
        if (const int r = ScanBus(m_i2c, present, BusFailure())) {
            Messages().SetError(std::string());
            return r;
        }
        for (uint8_t address : present) {
            if (address == m_slaveAddress) {
                Messages().SetError(std::string());
                Progress(1.0);
                // A chip that missed the switch would only show as an ID that does not match.
                const int written = KVI2CWrite(m_i2c, I2C_BUS, address, 1, SWITCH_REGISTER, UPDATE_MODE_VALUE,
                                               sizeof UPDATE_MODE_VALUE, &BusFailure());
                if (written < 0) return written;
                Profile().WriteInt(ADDRESS_SECTION, TEMP_ADDRESS_KEY, m_onlineAddress);
                return m_link.AnnounceOnlineAddress(m_onlineAddress);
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
            return KV_MP_DETECT_ID_FAILED;
        }
        // A real board's scan takes milliseconds; pacing keeps a simulated
        // bench's bus log to a readable size.
        std::this_thread::sleep_for(std::chrono::milliseconds(SCAN_INTERVAL_MS));
    }
}
