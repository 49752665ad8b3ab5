#include "i2cdev/I2cdevI2CModule.h"

#include <cerrno>
#include <cstring>

#include "i2cdev/ErrnoResult.h"

namespace i2cdev {
namespace {

constexpr unsigned kMaxRegisterBytes = 4;
constexpr unsigned kMaxData = sizeof(__I2CTRANSACTION::data);

// i2cdetect reads a byte instead of a quick write in these ranges: a quick
// write can corrupt some EEPROMs and writes to some write-protect latches.
bool ReadsToProbe(unsigned address) {
    return (address >= 0x30 && address <= 0x37) || (address >= 0x50 && address <= 0x5F);
}

}  // namespace

int CI2cdevI2CModule::Refusal(int bus) const {
    if (m_board.Gone()) return KV_BB_DEVICE_NOT_RUNNING;
    return bus == 0 ? KV_BB_SUCCESS : KV_BB_BUS_NOT_EXIST;
}

int CI2cdevI2CModule::Result(int error, bool read, const char* call) {
    if (error == 0) return KV_BB_SUCCESS;
    if (m_board.Failed(error, call)) return KV_BB_DEVICE_NOT_RUNNING;
    return TransferResult(error, read);
}

// I2C_RDWR does not look at the address a kernel driver holds; asking the
// node for the address first keeps transfers off a device a driver owns,
// as i2cget and i2cset do without -f.
int CI2cdevI2CModule::Claim(uint8_t slave) {
    if (m_claimed == slave) return KV_BB_SUCCESS;
    const int error = m_adapter.SelectSlave(slave);
    if (error == EBUSY) return KV_BB_DEVICE_BUSY;
    if (error) return Result(error, false, "I2C_SLAVE");
    m_claimed = slave;
    return KV_BB_SUCCESS;
}

int CI2cdevI2CModule::Quick(uint8_t slave, bool read) {
    if (m_adapter.Has(I2C_FUNC_SMBUS_QUICK))
        return Result(m_adapter.Smbus(read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr), read,
                      "I2C_SMBUS");
    i2c_msg message{slave, static_cast<__u16>(read ? I2C_M_RD : 0), 0, nullptr};
    return Result(m_adapter.Transfer(&message, 1), read, "I2C_RDWR");
}

int CI2cdevI2CModule::Transfer(int bus, __I2CTRANSACTION* t, bool read) {
    if (const int refusal = Refusal(bus)) return refusal;
    if (!t || t->slaveAddr > 127) return KV_BB_BAD_PARAMETER;
    if (t->regAddrLen > kMaxRegisterBytes || t->dataLen > kMaxData) return KV_BB_INVALID_LENGTH;
    if (const int refusal = Claim(t->slaveAddr)) return refusal;

    const unsigned registerBytes = t->regAddrLen;
    uint8_t out[kMaxRegisterBytes + kMaxData];
    for (unsigned i = 0; i < registerBytes; ++i) out[i] = static_cast<uint8_t>(t->regAddr >> (8 * (registerBytes - 1 - i)));
    i2c_msg messages[2];
    unsigned count = 0;
    if (!read) {
        std::memcpy(out + registerBytes, t->data, t->dataLen);
        const unsigned length = registerBytes + t->dataLen;
        if (length == 0) return Quick(t->slaveAddr, false);
        messages[count++] = {t->slaveAddr, 0, static_cast<__u16>(length), out};
    } else {
        if (registerBytes == 0 && t->dataLen == 0) return Quick(t->slaveAddr, true);
        if (registerBytes > 0) messages[count++] = {t->slaveAddr, 0, static_cast<__u16>(registerBytes), out};
        messages[count++] = {t->slaveAddr, I2C_M_RD, t->dataLen, t->data};
    }
    return Result(m_adapter.Transfer(messages, count), read, "I2C_RDWR");
}

int CI2cdevI2CModule::OnHLWrite(int bus, __I2CTRANSACTION* t) {
    const auto lock = m_board.Lock();
    return Transfer(bus, t, false);
}

int CI2cdevI2CModule::OnHLRead(int bus, __I2CTRANSACTION* t) {
    const auto lock = m_board.Lock();
    return Transfer(bus, t, true);
}

int CI2cdevI2CModule::OnMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) {
    if (count < 0 || (count > 0 && !packs)) return KV_BB_BAD_PARAMETER;
    // Each element is a transfer of its own, with its own stop, so that one
    // that fails does not end the others; the lock keeps them together.
    const auto lock = m_board.Lock();
    for (int i = 0; i < count; ++i) packs[i].result = Transfer(bus, &packs[i].transaction, packs[i].direction != 0);
    return KV_BB_SUCCESS;
}

int CI2cdevI2CModule::OnGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) {
    const auto lock = m_board.Lock();
    if (const int refusal = Refusal(bus)) return refusal;
    if (!kind || !kHz) return KV_BB_BAD_PARAMETER;
    if (m_kHz == 0) return KV_BB_NOT_IMPLEMENTED;
    *kind = KV_I2C_FREQUENCY_KHZ;
    *kHz = m_kHz;
    return KV_BB_SUCCESS;
}

int CI2cdevI2CModule::OnGetFrequencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) {
    const auto lock = m_board.Lock();
    if (const int refusal = Refusal(bus)) return refusal;
    if (!kinds || !maxKHz) return KV_BB_BAD_PARAMETER;
    if (m_kHz == 0) return KV_BB_NOT_IMPLEMENTED;
    *kinds = 1ul << KV_I2C_FREQUENCY_KHZ;
    *maxKHz = m_kHz;
    return KV_BB_SUCCESS;
}

int CI2cdevI2CModule::OnSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) {
    const auto lock = m_board.Lock();
    if (const int refusal = Refusal(bus)) return refusal;
    if (kind != KV_I2C_FREQUENCY_KHZ) return KV_BB_BAD_PARAMETER;
    if (m_kHz && kHz == m_kHz) return KV_BB_SUCCESS;
    // The plug-ins set the frequency once, at set-up; say why they are not ready.
    m_board.Log(m_board.Node() + ": a bus frequency of " + std::to_string(kHz) + " kHz was asked for; " +
                (m_kHz ? "the kernel runs the bus at " + std::to_string(m_kHz) + " kHz"
                       : std::string("the kernel does not tell this bus's frequency: give Frequency= in the board's "
                                     "section of I2cdev.ini")));
    return m_kHz ? KV_BB_FREQUENCY_NOT_SUPPORTED : KV_BB_NOT_IMPLEMENTED;
}

bool CI2cdevI2CModule::Probe(uint8_t address, int& error) {
    error = m_adapter.SelectSlave(address);
    if (error == EBUSY) {
        error = 0;
        return true;  // a kernel driver holds the address: a device is there (i2cdetect's "UU")
    }
    if (error) return false;
    m_claimed = address;
    i2c_smbus_data data{};
    const bool readByte = m_adapter.Has(I2C_FUNC_SMBUS_READ_BYTE) &&
                          (ReadsToProbe(address) || !m_adapter.Has(I2C_FUNC_SMBUS_QUICK));
    int probe;
    if (readByte) {
        probe = m_adapter.Smbus(I2C_SMBUS_READ, 0, I2C_SMBUS_BYTE, &data);
    } else if (m_adapter.Has(I2C_FUNC_SMBUS_QUICK)) {
        probe = m_adapter.Smbus(I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr);
    } else {
        i2c_msg message{address, 0, 0, nullptr};
        probe = m_adapter.Transfer(&message, 1);
    }
    // Only a device that has gone away ends the scan; any other failure is
    // an address that did not answer, as i2cdetect counts it.
    if (DeviceGone(probe)) error = probe;
    return probe == 0;
}

int CI2cdevI2CModule::OnScanSlaveDevice(int bus, __I2CSLAVEADDR* map) {
    const auto lock = m_board.Lock();
    if (const int refusal = Refusal(bus)) return refusal;
    if (!map) return KV_BB_BAD_PARAMETER;
    __I2CSLAVEADDR present{};
    for (unsigned address = 0; address < 128; ++address) {
        int error = 0;
        if (Probe(static_cast<uint8_t>(address), error)) KVSetSlavePresent(present, address);
        if (error) return Result(error, false, "scan");
    }
    *map = present;
    return KV_BB_SUCCESS;
}

}  // namespace i2cdev
