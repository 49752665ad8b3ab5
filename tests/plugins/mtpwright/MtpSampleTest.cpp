// The demo workspace's sample image for Mtpwright, read back with the
// tool's own loader.
#include <gtest/gtest.h>

#include <cstring>

#include "omniburn/core/image/ProgramFile.h"

namespace {

const std::string kWorkspace = OMNIBURN_BIN_DIR "/workspace";

// CRC-8 with polynomial 0x07, start value 0, highest bit first and no final inversion. The cast
// drops the bit shifted out. The single byte 0x01, for example, is shifted up to 0x80 in seven
// steps, and the eighth gives 0x07.
uint8_t Crc8(const uint8_t* data, size_t length) {
    uint8_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80 ? uint8_t(crc << 1 ^ 0x07) : uint8_t(crc << 1);
    }
    return crc;
}

// Adds 32-bit words in the host's byte order, modulo 2^32. Up to three bytes left over at the end
// are ignored; the lengths used below, 0x3FF8 and 0x778, are multiples of 4.
uint32_t WordSum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= length; i += 4) {
        uint32_t word;
        std::memcpy(&word, data + i, 4);
        sum += word;
    }
    return sum;
}

TEST(MtpSample, EachAreaEndsInItsChecksumWordAndCrc8) {
    ProgramFile* file = nullptr;
    ASSERT_EQ(PF_LoadBin(&file, (kWorkspace + "/samples/PM4631-mtp.bin").c_str()), 0);
    ASSERT_EQ(PF_GetBlockCount(file), 1);
    const __SKVProgramBlock* block = PF_GetBlock(file, 0);
    EXPECT_EQ(block->start, 0u);
    // Guards the fixed offsets below, the highest of which is 0x477C.
    ASSERT_EQ(block->length, 18304u);
    // Offsets from the start of the image, not of the area.
    struct Area {
        uint32_t start, checksum, crc8;
    };
    for (const Area& area : {Area{0x0000, 0x3FF8, 0x3FFC}, Area{0x4000, 0x4778, 0x477C}}) {
        const uint8_t* bytes = block->data + area.start;
        uint32_t stored;
        std::memcpy(&stored, block->data + area.checksum, 4);
        EXPECT_EQ(stored, WordSum(bytes, area.checksum - area.start)) << std::hex << area.start;
        // The CRC runs up to its own position, so it covers the checksum word as well as the data
        // before it.
        EXPECT_EQ(block->data[area.crc8], Crc8(bytes, area.crc8 - area.start)) << std::hex << area.start;
    }
    // The block was obtained from the file object, so closing comes after its last use.
    PF_Close(file);
}

}  // namespace
