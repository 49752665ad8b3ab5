#include "plugins/fusemill/OtpChecksums.h"

uint8_t KVOtpCrc8(const uint8_t* data, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

namespace {

uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    return crc;
}

}  // namespace

uint32_t KVOtpCrc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = Crc32Step(crc, data[i]);
    return crc;
}

uint32_t KVOtpCrc32OfBlank(size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) crc = Crc32Step(crc, 0xFF);
    return crc;
}
