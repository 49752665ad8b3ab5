#pragma once
// One register transfer through I2CHLWrite / I2CHLRead: slave, register
// address of 0 to 4 bytes, and up to 256 data bytes.

#include <cstddef>
#include <cstdint>

#include "shared/KVBridgeBoard.h"

// The board's result; KV_BB_INVALID_LENGTH for more than 256 bytes.
int KVI2CWrite(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
               const uint8_t* data, size_t length);
// On a result that is not negative the bytes the board read are copied to data.
int KVI2CRead(IKVI2CModule* i2c, int bus, uint8_t slave, uint8_t regLength, uint32_t reg,
              uint8_t* data, size_t length);
