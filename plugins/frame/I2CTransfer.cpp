#include "plugins/frame/I2CTransfer.h"

#include <cstring>

namespace {

bool Prepare(__I2CTRANSACTION& t, uint8_t slave, uint8_t regLength, uint32_t reg, size_t length) {
    if (length > sizeof t.data) return false;
    std::memset(&t, 0, sizeof t);
    t.slaveAddr = slave;
    t.regAddrLen = regLength;
    t.regAddr = reg;
    t.dataLen = static_cast<uint16_t>(length);
    return true;
}

}  // namespace

int KVI2CWrite(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
               const uint8_t* data, size_t length) {
    __I2CTRANSACTION t;
    if (!i2c) return KV_BB_DEVICE_NOT_RUNNING;
    if (!Prepare(t, slave, regLength, reg, length)) return KV_BB_INVALID_LENGTH;
    if (length) std::memcpy(t.data, data, length);
    return i2c->I2CHLWrite(bus, &t);
}

int KVI2CRead(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
              uint8_t* data, size_t length) {
    __I2CTRANSACTION t;
    if (!i2c) return KV_BB_DEVICE_NOT_RUNNING;
    if (!Prepare(t, slave, regLength, reg, length)) return KV_BB_INVALID_LENGTH;
    const int result = i2c->I2CHLRead(bus, &t);
    if (result >= 0 && length) std::memcpy(data, t.data, length);
    return result;
}
