#pragma once
// A page profile: the INI file that describes one register-mapping page,
// its register groups (chip address, size) and the named fields inside
// them. Reading never fails: what cannot be used is left out and named in
// `problems`, so that the page can show it.

#include <cstdint>
#include <string>
#include <vector>

namespace pagewell {

enum class FieldDisplay { Hex, Decimal, Check, List };

struct NamedValue {
    uint32_t value = 0;
    std::wstring label;
};

// Bits low..high counted from bit 0 of byte `byte` of its group, spanning
// the following bytes little-endian (so 0:15 from byte 2 covers bytes 2-3).
struct FieldDescription {
    std::wstring name;
    uint32_t byte = 0;
    uint32_t low = 0;
    uint32_t high = 0;
    FieldDisplay display = FieldDisplay::Hex;
    std::vector<NamedValue> values;  // for List, in profile order

    uint32_t Width() const { return high - low + 1; }
    uint32_t Maximum() const { return Width() >= 32 ? 0xFFFFFFFFu : (1u << Width()) - 1; }
};

struct GroupDescription {
    std::wstring name;
    uint32_t address = 0;
    uint32_t size = 0;  // 1..255; 0 for a group whose profile section is unusable
    std::vector<FieldDescription> fields;
};

struct PageDescription {
    std::wstring profilePath;
    std::wstring title;
    std::vector<GroupDescription> groups;  // exactly RegGroupCount of them
    std::vector<std::wstring> problems;
};

constexpr int MAX_GROUPS = 255;
constexpr uint32_t MAX_GROUP_SIZE = 255;
constexpr uint32_t MAX_FIELD_BITS = 32;

// False only when the profile asks for more than MAX_GROUPS groups: such a
// page cannot be made.
bool ReadPageProfile(const std::wstring& path, PageDescription& page);

}  // namespace pagewell
