/*
 * Checks the comparison of a chip's ID with the product's DetectID. A mask text is first turned
 * into an array of KV_ID_COMPARE_WIDTH entries, then the IDs must agree wherever an entry is 1.
 * The table runs both steps together; the last test looks at the array alone.
 */
#include "plugins/frame/IdCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/CaseName.h"

namespace {

struct Case {
    const char* what;
    std::string mask;
    std::string detectId;
    std::string id;
    bool matches;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class IdCheck : public ::testing::TestWithParam<Case> {};

TEST_P(IdCheck, ComparesMaskedPositions) {
    const Case& c = GetParam();
    uint8_t mask[KV_ID_COMPARE_WIDTH];
    KVBuildIdCompareMask(c.mask, mask);
    EXPECT_EQ(KVIdMatches(c.id, c.detectId, mask), c.matches);
}

// ABC and ABCD differ at the fourth position, where one has ended. An empty mask leaves that entry
// at 1 and they mismatch; mask 1110 sets it to 0 and they match.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdCheck,
    ::testing::Values(
        Case{"equal ids", "", "AC9121", "AC9121", true},
        Case{"longer chip id mismatches at its extra character", "", "ABC", "ABCD", false},
        Case{"mask 1110 leaves out the extra character", "1110", "ABC", "ABCD", true},
        Case{"shorter chip id mismatches", "", "ABCD", "ABC", false},
        Case{"comparison is case sensitive", "", "abc", "ABC", false},
        Case{"mask 0 skips only the first position", "0", "XBC", "ABC", true},
        Case{"mask 0 still compares the rest", "0", "ABD", "ABC", false},
        Case{"characters other than 1 mean skip", "x1", "XB", "AB", true},
        Case{"empty DetectID mismatches any chip id", "", "", "AC9121", false},
        Case{"empty DetectID matches an empty chip id", "", "", "", true},
        Case{"an all zero mask accepts any id", std::string(256, '0'), "", "AC9121", true},
        Case{"mask characters beyond 256 are ignored", std::string(256, '0') + "1", "", "A", true}),
    CaseName());

// The a counts as skip like a 0, so 01a1 gives 0, 1, 0, 1.
TEST(IdCompareMask, EntriesBeyondTheTextStayOne) {
    uint8_t mask[KV_ID_COMPARE_WIDTH];
    KVBuildIdCompareMask("01a1", mask);
    EXPECT_EQ(mask[0], 0);
    EXPECT_EQ(mask[1], 1);
    EXPECT_EQ(mask[2], 0);
    EXPECT_EQ(mask[3], 1);
    for (size_t i = 4; i < KV_ID_COMPARE_WIDTH; ++i) ASSERT_EQ(mask[i], 1) << i;
}

}  // namespace
