/*
 * Pins the CRC-8 and CRC-32 routines to fixed check values, and holds the length-only CRC-32 of an
 * all-0xFF run to the result of the general routine.
 */
#include "plugins/fusemill/OtpChecksums.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(OtpChecksums, Crc8CheckValues) {
    std::vector<uint8_t> page(256, 0x00);
    EXPECT_EQ(KVOtpCrc8(page.data(), page.size()), 0x00);
    page[0] = 0x01;
    // The 255 zero bytes after the 0x01 still shift the register, so the length matters here.
    EXPECT_EQ(KVOtpCrc8(page.data(), page.size()), 0x15);
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(KVOtpCrc8(digits, sizeof digits), 0xF4);  // CRC-8/SMBUS check value
}

TEST(OtpChecksums, Crc32CheckValues) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(KVOtpCrc32(abc, sizeof abc), 0x2C17398Cu);
    std::vector<uint8_t> blank(8188, 0xFF);
    EXPECT_EQ(KVOtpCrc32(blank.data(), blank.size()), 0x53D36BD2u);
    EXPECT_EQ(KVOtpCrc32OfBlank(8188), 0x53D36BD2u);
    EXPECT_EQ(KVOtpCrc32OfBlank(0), 0u);
    // The lengths include ones that are not multiples of four.
    for (size_t n : {1u, 4u, 124u, 8187u}) {
        std::vector<uint8_t> ff(n, 0xFF);
        EXPECT_EQ(KVOtpCrc32OfBlank(n), KVOtpCrc32(ff.data(), n)) << n;
    }
}

}  // namespace
