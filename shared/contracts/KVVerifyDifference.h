#pragma once
// Where a Verify found the chip different from the image, as a plug-in
// says it in its error message and a host reads it back: one line of its
// own, after the plug-in's other texts,
//   "First difference at 0x00001F40: expected 0xA5, found 0xFF; 12 bytes differ"
// (the address in the chip's byte addresses, the image's byte and the
// chip's, and how many bytes of what was compared differ; "1 byte differs").

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

struct KVVerifyDifference {
    uint32_t address = 0;
    uint8_t expected = 0;
    uint8_t found = 0;
    uint64_t differing = 0;  // bytes of what was compared that differ, this one included
};

inline const char* const KV_VERIFY_DIFFERENCE_LEAD = "First difference at 0x";

// The line, without a line end.
inline std::string KVVerifyDifferenceText(const KVVerifyDifference& d) {
    char text[128];
    std::snprintf(text, sizeof text, "%s%08X: expected 0x%02X, found 0x%02X; %llu %s", KV_VERIFY_DIFFERENCE_LEAD,
                  static_cast<unsigned>(d.address), d.expected, d.found, static_cast<unsigned long long>(d.differing),
                  d.differing == 1 ? "byte differs" : "bytes differ");
    return text;
}

// The first such line in `text` (a message of several lines); false when it holds none.
inline bool KVFindVerifyDifference(const std::string& text, KVVerifyDifference& d) {
    for (size_t at = text.find(KV_VERIFY_DIFFERENCE_LEAD); at != std::string::npos;
         at = text.find(KV_VERIFY_DIFFERENCE_LEAD, at + 1)) {
        if (at != 0 && text[at - 1] != '\n') continue;
        unsigned address = 0, expected = 0, found = 0;
        unsigned long long differing = 0;
        char unit[8] = {};
        if (std::sscanf(text.c_str() + at + std::strlen(KV_VERIFY_DIFFERENCE_LEAD),
                        "%8X: expected 0x%2X, found 0x%2X; %llu %7s", &address, &expected, &found, &differing,
                        unit) == 5 &&
            (std::strcmp(unit, "byte") == 0 || std::strcmp(unit, "bytes") == 0)) {
            d = {address, static_cast<uint8_t>(expected), static_cast<uint8_t>(found), differing};
            return true;
        }
    }
    return false;
}
