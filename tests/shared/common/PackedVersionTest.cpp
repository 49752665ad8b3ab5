/*
 * Checks that dotted version text packs into one hex digit per part, missing parts as zero, and
 * turns back into text.
 */
#include "shared/common/PackedVersion.h"

#include <gtest/gtest.h>

namespace {

TEST(PackedVersion, PacksOneDigitPerPart) {
    struct Case {
        const char* text;
        uint32_t packed;
        // Leaves out the fourth part: 0x2047 shows as "2.0.4", and a part of 10 as A.
        const char* shown;
    } cases[] = {
        {"2.0.4.7", 0x2047, "2.0.4"},
        {"1.2.5.0", 0x1250, "1.2.5"},
        {"1.10.0.0", 0x1A00, "1.A.0"},
        {"1.2", 0x1200, "1.2.0"},
        {"", 0, "0.0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KVPackVersion(c.text), c.packed) << c.text;
        EXPECT_EQ(KVVersionText(KVPackVersion(c.text)), c.shown) << c.text;
    }
}

}  // namespace
