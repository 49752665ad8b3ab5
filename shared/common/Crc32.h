#pragma once
// The CRC-32 of this system's files and chips: polynomial 0x04C11DB7, not
// reflected (MSB first), initial value 0, no final inversion ("abc" gives
// 0x2C17398C). It seals the editor data file and the 912x's OTP image.

#include <cstddef>
#include <cstdint>

// Continues `crc` over `size` bytes; start with 0.
uint32_t KVCrc32(const uint8_t* data, size_t size, uint32_t crc = 0);
