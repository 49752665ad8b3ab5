#pragma once
// The two checksums of the 912x: CRC-8 over a page and CRC-32 over a range.

#include <cstddef>
#include <cstdint>

// SMBus packet-error check: polynomial 0x07, MSB first, initial 0, no final XOR.
uint8_t KVOtpCrc8(const uint8_t* data, size_t length);

// Polynomial 0x04C11DB7, MSB first, no reflection, initial 0, no final XOR:
// the system's one CRC-32 (shared/common/Crc32.h).
uint32_t KVOtpCrc32(const uint8_t* data, size_t length);

// The CRC-32 of `length` bytes of 0xFF (a blank range).
uint32_t KVOtpCrc32OfBlank(size_t length);
