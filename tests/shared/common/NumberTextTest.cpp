// The one "0x or decimal" number reading, a leading 0 being decimal.
#include "shared/common/NumberText.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace {

struct SNumberCase {
    const char* what;
    const char* text;
    // The limit is inclusive: with 255, "0xff" is accepted and "256" is refused.
    uint64_t max;
    bool valid;
    // Compared only when valid is true; refused rows carry 0 as filler.
    uint64_t value;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const SNumberCase& c, std::ostream* out) { *out << c.what; }

class NumberText : public ::testing::TestWithParam<SNumberCase> {};

TEST_P(NumberText, Reads) {
    const SNumberCase& c = GetParam();
    // No row expects 12345, so a parser that stores 0 or a partial number before refusing is
    // caught.
    uint64_t value = 12345;
    EXPECT_EQ(KVParseNumber(c.text, c.max, value), c.valid) << c.text;
    EXPECT_EQ(value, c.valid ? c.value : 12345u) << "a refused text leaves the value alone";
}

// The 64-bit rows sit on both sides of the edge: 18446744073709551615 is UINT64_MAX, and one more
// would wrap to 0 in unchecked arithmetic, so the parser has to detect overflow and not just
// compare the result with max.
INSTANTIATE_TEST_SUITE_P(Cases, NumberText, ::testing::Values(
    SNumberCase{"decimal", "127", 255, true, 127},
    SNumberCase{"hexadecimal", "0x7f", 255, true, 0x7f},
    SNumberCase{"upper-case prefix and digits", "0XAB", 255, true, 0xab},
    SNumberCase{"a leading zero is decimal", "010", 255, true, 10},
    SNumberCase{"zero", "0", 255, true, 0},
    SNumberCase{"the largest allowed", "0xff", 255, true, 255},
    SNumberCase{"above the largest", "256", 255, false, 0},
    SNumberCase{"the whole range", "18446744073709551615", UINT64_MAX, true, UINT64_MAX},
    SNumberCase{"beyond 64 bits", "18446744073709551616", UINT64_MAX, false, 0},
    SNumberCase{"a long run of hex digits", "0x1ffffffffffffffff", UINT64_MAX, false, 0},
    SNumberCase{"prefix alone", "0x", 255, false, 0},
    SNumberCase{"empty", "", 255, false, 0},
    SNumberCase{"sign", "+5", 255, false, 0},
    SNumberCase{"minus", "-1", 255, false, 0},
    SNumberCase{"blank around", " 5", 255, false, 0},
    SNumberCase{"hex digits without prefix", "1f", 255, false, 0},
    SNumberCase{"trailing text", "12abc", 255, false, 0},
    SNumberCase{"octal-looking is not octal", "0777", 1000, true, 777}), CaseName());

}  // namespace
