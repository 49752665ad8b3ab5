/*
 * Computes CRC-8 bit by bit and leaves CRC-32 to the shared KVCrc32, passing the running value
 * from call to call for long blank ranges.
 */
#include "plugins/fusemill/OtpChecksums.h"

#include <cstring>

#include "shared/common/Crc32.h"

uint8_t KVOtpCrc8(const uint8_t* data, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

uint32_t KVOtpCrc32(const uint8_t* data, size_t length) { return KVCrc32(data, length); }

uint32_t KVOtpCrc32OfBlank(size_t length) {
    uint8_t blank[256];
    std::memset(blank, 0xFF, sizeof blank);
    uint32_t crc = 0;
    // A length of 600 goes as 256, 256 and a last 88; exactly 256 skips the loop and is left whole
    // to the final call.
    for (; length > sizeof blank; length -= sizeof blank) crc = KVCrc32(blank, sizeof blank, crc);
    return KVCrc32(blank, length, crc);
}
