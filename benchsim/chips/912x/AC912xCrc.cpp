/*
 * Computes both checksums a byte at a time. One template builds the two 256-entry tables at
 * compile time, and PageCrc8 and CRangeCrc32::Add then need a single lookup per byte.
 */
#include "benchsim/chips/912x/AC912xCrc.h"

#include <array>

namespace benchsim::ac912x {
namespace {

template <typename T, T Polynomial>
constexpr std::array<T, 256> MsbFirstTable() {
    std::array<T, 256> table{};
    constexpr int shift = 8 * sizeof(T) - 8;
    constexpr T top = static_cast<T>(T(1) << (8 * sizeof(T) - 1));
    for (unsigned index = 0; index < 256; ++index) {
        T value = static_cast<T>(static_cast<T>(index) << shift);
        for (int round = 0; round < 8; ++round)
            value = static_cast<T>((value & top) ? static_cast<T>(value << 1) ^ Polynomial : static_cast<T>(value << 1));
        table[index] = value;
    }
    return table;
}

constexpr auto CRC8 = MsbFirstTable<uint8_t, 0x07>();
constexpr auto CRC32 = MsbFirstTable<uint32_t, 0x04C11DB7u>();

}  // namespace

uint8_t PageCrc8(const uint8_t* bytes, size_t count) {
    uint8_t value = 0;
    while (count--) value = CRC8[value ^ *bytes++];
    return value;
}

// The byte shifted out at the top, combined with the new one, picks the entry that carries its
// effect into the remaining bits.
void CRangeCrc32::Add(uint8_t byte) { m_value = (m_value << 8) ^ CRC32[(m_value >> 24) ^ byte]; }

}  // namespace benchsim::ac912x
