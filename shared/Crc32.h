#pragma once
// The CRC-32 that seals an editor data file: polynomial 0x04C11DB7, not
// reflected, initial value 0, no final inversion ("abc" gives 0x2C17398C).

#include <cstddef>
#include <cstdint>

// Continues `crc` over `size` bytes; start with 0.
uint32_t KVEditorCrc32(const uint8_t* data, size_t size, uint32_t crc = 0);
