// The demo workspace's firmware for the 4631's online update: the whole
// 16 KiB region with the checksum word and the CRC-8 byte that the Info
// page shows, as the sample generator defines them.
#include <gtest/gtest.h>

#include <cstring>

#include "omniburn/core/image/ProgramFile.h"

namespace {

// Polynomial 0x07, MSB first, initial value 0, no final XOR.
uint8_t Crc8(const uint8_t* data, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80 ? static_cast<uint8_t>(crc << 1 ^ 0x07) : crc << 1;
    }
    return crc;
}

TEST(LivemendSample, HoldsItsChecksumWordAndCrc8) {
    ASSERT_EQ(Crc8(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xF4);
    ProgramFile* file = nullptr;
    ASSERT_EQ(PF_LoadBin(&file, OMNIBURN_BIN_DIR "/workspace/samples/PM4631-online.bin"), 0);
    ASSERT_EQ(PF_GetBlockCount(file), 1);
    const __SKVProgramBlock* block = PF_GetBlock(file, 0);
    EXPECT_EQ(block->start, 0u);
    ASSERT_EQ(block->length, 16384u);
    uint32_t sum = 0;
    for (size_t at = 0; at < 0x3FF8; at += 4) {
        uint32_t word;
        std::memcpy(&word, block->data + at, 4);
        sum += word;
    }
    uint32_t stored;
    std::memcpy(&stored, block->data + 0x3FF8, 4);
    EXPECT_EQ(stored, sum);
    EXPECT_EQ(block->data[0x3FFC], Crc8(block->data, 0x3FFC));
    PF_Close(file);
}

}  // namespace
