/*
 * Plays the I2C master for the chips on a board and counts the bits this puts on the wire. Write,
 * Read and Scan are built from Start, Send, Receive and Stop; Start marks the devices that
 * acknowledged, and the later steps of the transfer go to those alone. Each path through a
 * transfer ends in Stop, which clears the marks. The bit count grows until TakeBits collects it,
 * whether or not the transfer succeeded.
 */
#include "benchsim/ChipBus.h"

#include <cstring>

namespace benchsim {

void CChipBus::SetChip(std::unique_ptr<CBenchChip> chip) {
    if (m_hasChip) m_devices.erase(m_devices.begin());
    // The board's own chip stays at index 0, where Chip and PoweredChip look for it, even when
    // bystanders were added earlier.
    m_devices.insert(m_devices.begin(), SDevice{std::move(chip)});
    m_hasChip = true;
}

void CChipBus::AddBystander(std::unique_ptr<CBenchChip> device) { m_devices.push_back(SDevice{std::move(device)}); }

void CChipBus::Clear() {
    m_devices.clear();
    m_hasChip = false;
}

void CChipBus::PinsChanged(const CBenchPins& pins) {
    for (SDevice& device : m_devices) {
        const bool powered = device.chip->Powered(pins);
        // Without known, a chip that starts unpowered would match the default and never be told
        // its supply.
        if (!device.known || powered != device.powered) {
            device.known = true;
            device.powered = powered;
            device.chip->PowerChanged(powered);
        }
        // Comes after PowerChanged, so a chip handling its pins already knows its supply.
        device.chip->PinsChanged(pins);
    }
}

namespace {

constexpr uint64_t kConditionBits = 1;  // start, repeated start or stop
constexpr uint64_t kByteBits = 9;       // eight bits and the acknowledge

}  // namespace

bool CChipBus::Start(uint8_t address, bool read) {
    m_started = true;
    m_bits += kConditionBits + kByteBits;
    bool acknowledged = false;
    for (SDevice& device : m_devices) {
        // Every device is asked even after one has acknowledged, since several may share an
        // address. An unpowered one is not called and cannot be addressed.
        device.addressed = device.powered && device.chip->I2CStart(address, read);
        acknowledged = acknowledged || device.addressed;
    }
    return acknowledged;
}

bool CChipBus::Send(uint8_t byte) {
    m_bits += kByteBits;
    bool acknowledged = false;
    // I2CWrite stands left of the || so that each addressed device receives the byte; the other
    // way round, the first acknowledge would cut off the rest.
    for (SDevice& device : m_devices)
        if (device.addressed) acknowledged = device.chip->I2CWrite(byte) || acknowledged;
    return acknowledged;
}

void CChipBus::Receive(uint8_t* bytes, size_t count) {
    m_bits += kByteBits * count;
    // 0xFF is the idle bus: it is what a read gives when nobody pulls a line low, and it leaves
    // the AND below unchanged. Two devices sending 0xF0 and 0x3C give 0x30.
    std::memset(bytes, 0xFF, count);
    std::vector<uint8_t> own(count);
    for (SDevice& device : m_devices) {
        if (!device.addressed) continue;
        device.chip->I2CRead(own.data(), count);
        for (size_t i = 0; i < count; ++i) bytes[i] &= own[i];
    }
}

void CChipBus::Stop() {
    // A stop without a start before it costs no bits and reaches no chip.
    if (!m_started) return;
    m_started = false;
    m_bits += kConditionBits;
    for (SDevice& device : m_devices) {
        // Goes to all powered chips, not just the addressed ones, as a stop is visible to the
        // whole bus.
        if (device.powered) device.chip->I2CStop();
        device.addressed = false;
    }
}

bool CChipBus::SendRegister(const __I2CTRANSACTION& t) {
    // With length 2, register 0x0123 goes out as 0x01, then 0x23. Length 0 sends nothing and
    // counts as success.
    for (int i = t.regAddrLen - 1; i >= 0; --i)
        if (!Send(static_cast<uint8_t>(t.regAddr >> (8 * i)))) return false;
    return true;
}

// Ends at the first byte nobody acknowledges, but still sends the stop. A two-byte register and
// one data byte cost 10 + 18 + 9 + 1 = 38 bits.
int CChipBus::Write(const __I2CTRANSACTION& t) {
    int result = KV_BB_SUCCESS;
    if (!Start(t.slaveAddr, false))
        result = KV_BB_ADDRESS_NACK;
    else if (!SendRegister(t))
        result = KV_BB_DATA_NACK;
    else
        for (uint16_t i = 0; i < t.dataLen && result == KV_BB_SUCCESS; ++i)
            if (!Send(t.data[i])) result = KV_BB_DATA_NACK;
    Stop();
    return result;
}

int CChipBus::Read(__I2CTRANSACTION& t) {
    int result = KV_BB_SUCCESS;
    if (t.regAddrLen > 0) {
        if (!Start(t.slaveAddr, false))
            result = KV_BB_ADDRESS_NACK;
        else if (!SendRegister(t))
            result = KV_BB_DATA_NACK;
    }
    // No stop goes before this second start, so the chip sees a repeated start and can keep the
    // register address just sent. Without a register address it is the only start.
    if (result == KV_BB_SUCCESS && !Start(t.slaveAddr, true)) result = KV_BB_ADDRESS_NACK;
    if (result == KV_BB_SUCCESS) Receive(t.data, t.dataLen);
    Stop();
    return result;
}

std::vector<uint8_t> CChipBus::Scan() {
    std::vector<uint8_t> present;
    // Addresses are the 7-bit values 0 to 127. Each probe is a start, an address byte and a stop,
    // 11 bits, so a scan adds 1408 bits to the count.
    for (unsigned address = 0; address < 128; ++address) {
        if (Start(static_cast<uint8_t>(address), false)) present.push_back(static_cast<uint8_t>(address));
        Stop();
    }
    return present;
}

uint64_t CChipBus::TakeBits() {
    const uint64_t bits = m_bits;
    m_bits = 0;
    return bits;
}

std::chrono::nanoseconds CChipBus::TakeWorkTime() {
    std::chrono::nanoseconds total{};
    for (SDevice& device : m_devices) total += device.chip->TakeWorkTime();
    return total;
}

}  // namespace benchsim
