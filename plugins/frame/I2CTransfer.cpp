/*
 * Carries out one register read or write through a transaction on the stack, copying the data
 * between it and the caller's buffer. Both directions end in Noted, which puts a failure into
 * words if the caller gave a record for it.
 */
#include "plugins/frame/I2CTransfer.h"

#include <cstring>

#include "plugins/frame/Format.h"

namespace {

bool Prepare(__I2CTRANSACTION& t, uint8_t slave, uint8_t regLength, uint32_t reg, size_t length) {
    // Must come before the cast to 16 bits, which would turn a length of 65537 into 1.
    if (length > sizeof t.data) return false;
    std::memset(&t, 0, sizeof t);
    t.slaveAddr = slave;
    t.regAddrLen = regLength;
    t.regAddr = reg;
    t.dataLen = static_cast<uint16_t>(length);
    return true;
}

// "I2C write of 2 bytes to slave 0x40 register 0x20".
int Noted(CKVBusFailure* failure, int result, bool read, uint8_t slave, uint8_t regLength, uint32_t reg,
          size_t length) {
    if (!failure || result >= 0) return result;
    std::string what = KVFormat("I2C %s of %zu byte%s %s slave 0x%02X", read ? "read" : "write", length,
                                length == 1 ? "" : "s", read ? "from" : "to", slave);
    if (regLength) what += KVFormat(" register 0x%X", reg);
    return failure->Note(result, what);
}

}  // namespace

int KVI2CWrite(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
               const uint8_t* data, size_t length, CKVBusFailure* failure) {
    __I2CTRANSACTION t;
    int result = KV_BB_DEVICE_NOT_RUNNING;
    // A null module skips both branches and keeps the preset code. Otherwise Prepare has filled
    // the transaction by the time the second branch runs.
    if (i2c && !Prepare(t, slave, regLength, reg, length)) {
        result = KV_BB_INVALID_LENGTH;
    } else if (i2c) {
        // With no bytes to send, data is not touched and may be null.
        if (length) std::memcpy(t.data, data, length);
        result = i2c->I2CHLWrite(bus, &t);
    }
    return Noted(failure, result, false, slave, regLength, reg, length);
}

int KVI2CRead(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
              uint8_t* data, size_t length, CKVBusFailure* failure) {
    __I2CTRANSACTION t;
    int result = KV_BB_DEVICE_NOT_RUNNING;
    if (i2c && !Prepare(t, slave, regLength, reg, length)) {
        result = KV_BB_INVALID_LENGTH;
    } else if (i2c) {
        result = i2c->I2CHLRead(bus, &t);
        // After a failed read the caller's buffer keeps its old content.
        if (result >= 0 && length) std::memcpy(data, t.data, length);
    }
    return Noted(failure, result, true, slave, regLength, reg, length);
}
