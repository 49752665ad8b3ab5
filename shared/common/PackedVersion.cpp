/*
 * Packs a dotted version into four-bit digits and prints the upper three back.
 */
#include "shared/common/PackedVersion.h"

#include <cstdio>
#include <cstdlib>

uint32_t KVPackVersion(const char* text) {
    uint32_t packed = 0;
    const char* p = text ? text : "";
    for (int part = 0; part < 4; ++part) {
        char* end = nullptr;
        unsigned long value = std::strtoul(p, &end, 10);
        // When the text runs out, strtoul consumes nothing and the remaining parts become 0: "1.2"
        // gives 0x1200.
        if (end == p) value = 0;
        packed = (packed << 4) | static_cast<uint32_t>(value & 0xF);
        p = end;
        if (*p == '.') ++p;
    }
    return packed;
}

std::string KVVersionText(uint32_t packed) {
    char text[16];
    std::snprintf(text, sizeof text, "%X.%X.%X", (packed >> 12) & 0xF, (packed >> 8) & 0xF, (packed >> 4) & 0xF);
    return text;
}
