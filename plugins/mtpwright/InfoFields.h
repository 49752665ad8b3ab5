#pragma once
// The values the "Info" page shows: the checksum word and the CRC-8 byte
// that close each of the chip's two areas, at their fixed addresses, as
// text. The page shows what is stored; it computes nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace mtp4631 {

struct SInfoField {
    const char* name;  // also names the page's edits, after "file" or "chip"
    uint32_t address;
    uint32_t bytes;  // 4: a little-endian word shown "0x%08X"; 1: a byte shown "0x%02X"
};

// In the order of the page's columns: Main checksum, Main CRC8, Info
// checksum, Info CRC8.
constexpr std::array<SInfoField, 4> INFO_FIELDS{{
    {"MainChecksum", 0x3FF8, 4},
    {"MainCRC8", 0x3FFC, 1},
    {"InfoChecksum", 0x4778, 4},
    {"InfoCRC8", 0x477C, 1},
}};

using InfoFieldTexts = std::array<std::string, INFO_FIELDS.size()>;

// Reads `count` bytes at `address`; any answer but 0 is a missing value.
using InfoFieldReader = std::function<int(uint32_t address, uint32_t count, uint8_t* bytes)>;

std::string InfoFieldText(const SInfoField& field, const uint8_t* bytes);
// Each field read on its own; a failing read gives an empty text.
InfoFieldTexts ReadInfoFields(const InfoFieldReader& read);

}  // namespace mtp4631
