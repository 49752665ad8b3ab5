// Result2String of the real libHublane.so names every bridge-board code.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "tests/support/CaseName.h"
#include "tests/support/HublaneLibrary.h"

namespace {

// Pairs a result code with the exact text expected for it; `what` names the case in the test's
// output.
struct SNameCase {
    const char* what;
    int code;
    const char* name;
};

class ResultNames : public ::testing::TestWithParam<SNameCase> {};

TEST_P(ResultNames, NameTheCode) {
    EXPECT_STREQ(CHublaneLibrary::Get().ResultName(GetParam().code), GetParam().name);
}

// The rows cover both open ends. Below the board codes, -30 and INT_MIN share the name that -29
// has, and positive numbers from 1 to INT_MAX share a single name, so a count returned as a result
// still has a text.
INSTANTIATE_TEST_SUITE_P(
    Hublane, ResultNames,
    ::testing::Values(SNameCase{"success", 0, "KV_BB_SUCCESS"},
                      SNameCase{"bad parameter", -1, "KV_BB_BAD_PARAMETER"},
                      SNameCase{"device not running", -2, "KV_BB_DEVICE_NOT_RUNNING"},
                      SNameCase{"slave not found", -3, "KV_BB_SLAVE_DEVICE_NOT_FOUND"},
                      SNameCase{"write refused", -5, "KV_BB_SLAVE_OPENNING_FOR_WRITE_FAILED"},
                      SNameCase{"read gave nothing", -6, "KV_BB_SLAVE_OPENNING_FOR_READ_FAILED"},
                      SNameCase{"address nack", -7, "KV_BB_ADDRESS_NACK"},
                      SNameCase{"data nack", -8, "KV_BB_DATA_NACK"},
                      SNameCase{"not implemented", -9, "KV_BB_NOT_IMPLEMENTED"},
                      SNameCase{"timeout", -12, "KV_BB_TIMEOUT"},
                      SNameCase{"no response", -14, "KV_BB_NO_RESPONSE"},
                      SNameCase{"function unavailable", -18, "KV_BB_FUNCTION_UNAVAILABLE"},
                      SNameCase{"last board code", -29, "KV_BB_UNKNOWN_ERROR"},
                      SNameCase{"below the board codes", -30, "KV_BB_UNKNOWN_ERROR"},
                      SNameCase{"far below", INT_MIN, "KV_BB_UNKNOWN_ERROR"},
                      SNameCase{"one", 1, "KV_BB_POSITIVE_RESULT"},
                      SNameCase{"largest", INT_MAX, "KV_BB_POSITIVE_RESULT"}),
    CaseName());

TEST(ResultNames, EveryBoardCodeHasItsOwnLastingName) {
    std::set<std::string> names;
    // Counts down from success, since the board codes are negative.
    for (int code = 0; code >= -29; --code) {
        const char* name = CHublaneLibrary::Get().ResultName(code);
        ASSERT_NE(name, nullptr);
        // rfind with position 0 matches at the start and nowhere else, so this is a prefix test.
        EXPECT_EQ(std::string(name).rfind("KV_BB_", 0), 0u) << name;
        // Both sides are char pointers, so this compares addresses and not text: a second call
        // must return the same storage.
        EXPECT_EQ(name, CHublaneLibrary::Get().ResultName(code)) << "the text lives with the library";
        names.insert(name);
    }
    // 0 down to -29 makes 30 codes. The set drops duplicates, so a name used twice would leave 29
    // or fewer.
    EXPECT_EQ(names.size(), 30u);
}

}  // namespace
