/*
 * Checks KVCrc32 in two ways: against fixed values for short texts, and against a slow bit-by-bit
 * version over pseudo-random bytes. The fixed seed makes every run test the same 4099 bytes.
 */
#include "shared/common/Crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The same CRC, bit by bit, as the definition reads.
uint32_t BitwiseCrc(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= uint32_t(byte) << 24;
        // The highest bit decides before it is shifted out: if set, the polynomial is folded in.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

uint32_t Crc(const std::string& text) { return KVCrc32(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

TEST(Crc32, CheckValues) {
    EXPECT_EQ(Crc("abc"), 0x2C17398Cu);
    EXPECT_EQ(Crc("123456789"), 0x89A1897Fu);  // CRC-32/POSIX before its final inversion
    EXPECT_EQ(Crc(""), 0u);
}

TEST(Crc32, TableMatchesTheBitwiseDefinitionAndContinues) {
    std::mt19937 random(912);
    std::vector<uint8_t> bytes(4099);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    const uint32_t whole = KVCrc32(bytes.data(), bytes.size());
    EXPECT_EQ(whole, BitwiseCrc(bytes));
    // The first result goes back in as the third argument, so 1000 bytes and then 3099 must equal
    // one pass.
    const uint32_t first = KVCrc32(bytes.data(), 1000);
    EXPECT_EQ(KVCrc32(bytes.data() + 1000, bytes.size() - 1000, first), whole);
}

}  // namespace
