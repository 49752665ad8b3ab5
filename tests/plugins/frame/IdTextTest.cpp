/*
 * Checks how the 20-byte ID answer becomes text: the first four bytes in hex without leading
 * zeros, then a name whose trailing zero and FF bytes are dropped.
 */
#include "plugins/frame/IdText.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/CaseName.h"

namespace {

struct Case {
    const char* what;
    std::vector<uint8_t> answer;  // padded with zero bytes to 20
    std::string text;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
};

class IdText : public ::testing::TestWithParam<Case> {};

TEST_P(IdText, BuildsHexHeadAndName) {
    std::vector<uint8_t> answer = GetParam().answer;
    answer.resize(KV_ID_ANSWER_SIZE, 0x00);
    EXPECT_EQ(KVIdTextFrom20Bytes(answer.data()), GetParam().text);
}

// The head has no fixed width: 01 02 0A FF gives 12AFF, five digits for four bytes. In "\xFFY" the
// escape ends at Y because Y is no hex digit; a letter from A to F there would become part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdText,
    ::testing::Values(
        Case{"head without leading zeros then the name", {0x01, 0x02, 0x0A, 0xFF, 'C', 'H', 'I', 'P'}, "12AFFCHIP"},
        Case{"no name", {0x46, 0x31, 0x00, 0x10}, "4631010"},
        Case{"zero bytes inside the name become spaces", {0, 0, 0, 0, 'A', 0, 0, 'B'}, "0000A  B"},
        Case{"trailing FF bytes end the name", {1, 2, 3, 4, 'X', 0xFF, 0xFF, 0xFF}, "1234X"},
        Case{"FF inside the name is kept", {1, 2, 3, 4, 'X', 0xFF, 'Y'}, "1234X\xFFY"},
        Case{"all twenty bytes used",
             {0xAB, 0xCD, 0xEF, 0x01, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'},
             "ABCDEF1abcdefghijklmnop"}),
    CaseName());

}  // namespace
