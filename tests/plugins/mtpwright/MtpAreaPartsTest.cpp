// Ranges of "Firmware Code" split into their Main and Info parts.
#include <gtest/gtest.h>

#include "plugins/mtpwright/MtpAreaParts.h"
#include "tests/support/CaseName.h"

namespace {

using namespace mtp4631;

// Splits address ranges with SplitIntoAreas() and compares the resulting parts with a table. A
// part's address counts from the start of the region, while its offset is the position in the
// caller's range. A range that does not fit is refused as a whole and yields no parts.
struct Part {
    const char* area;
    uint32_t address, count, offset;
};

struct Case {
    const char* what;
    uint32_t start, length;
    bool inside;
    std::vector<Part> parts;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SplitIntoAreasTest : public ::testing::TestWithParam<Case> {};

TEST_P(SplitIntoAreasTest, GivesEachAreaItsPart) {
    const Case& c = GetParam();
    SAreaParts parts;
    ASSERT_EQ(SplitIntoAreas(c.start, c.length, parts), c.inside);
    // Checked for refused ranges too, which must leave the count at 0. It has to stop the test on
    // a mismatch, since the loop indexes c.parts by the same count.
    ASSERT_EQ(parts.count, c.parts.size());
    for (size_t i = 0; i < parts.count; ++i) {
        EXPECT_STREQ(parts.part[i].area->name, c.parts[i].area) << i;
        EXPECT_EQ(parts.part[i].address, c.parts[i].address) << i;
        EXPECT_EQ(parts.part[i].count, c.parts[i].count) << i;
        EXPECT_EQ(parts.part[i].offset, c.parts[i].offset) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SplitIntoAreasTest,
    ::testing::Values(
        Case{"across the boundary", 0x3F00, 0x200, true, {{"Main", 0x3F00, 0x100, 0}, {"Info", 0x4000, 0x100, 0x100}}},
        Case{"main only", 0x0000, 0x4000, true, {{"Main", 0, 0x4000, 0}}},
        Case{"info only", 0x4100, 0x80, true, {{"Info", 0x4100, 0x80, 0}}},
        Case{"starting at the info area", 0x4000, 1, true, {{"Info", 0x4000, 1, 0}}},
        Case{"whole region", 0, 18304, true, {{"Main", 0, 16384, 0}, {"Info", 0x4000, 1920, 16384}}},
        Case{"last byte", 0x477F, 1, true, {{"Info", 0x477F, 1, 0}}},
        Case{"empty", 0x1234, 0, true, {}},
        Case{"one byte beyond the region", 0x4700, 0x81, false, {}},
        Case{"far beyond the region", 0x8000, 0x10, false, {}},
        Case{"wrapping around 32 bits", 0xFFFFFFF0, 0x20, false, {}}),
    CaseName());

}  // namespace
