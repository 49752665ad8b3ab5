#pragma once
// One register transfer through I2CHLWrite / I2CHLRead: slave, register
// address of 0 to 4 bytes, and up to 256 data bytes; a failure can be noted
// with the transfer in words.

#include <cstddef>
#include <cstdint>

#include "plugins/frame/BusFailure.h"
#include "shared/KVBridgeBoard.h"

// The board's result; KV_BB_INVALID_LENGTH for more than 256 bytes. A
// failure is noted in `failure` when it is given.
int KVI2CWrite(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
               const uint8_t* data, size_t length, CKVBusFailure* failure = nullptr);
// On a result that is not negative the bytes the board read are copied to data.
int KVI2CRead(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
              uint8_t* data, size_t length, CKVBusFailure* failure = nullptr);
