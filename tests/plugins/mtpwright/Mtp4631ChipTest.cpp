// The two address encodings of the customized commands.
#include <gtest/gtest.h>

#include "plugins/mtpwright/Mtp4631Chip.h"
#include "tests/support/CaseName.h"

namespace {

using namespace mtp4631;

// Feeds region addresses to WriteAddress() and ReadRequest() and compares the bytes they produce.
// Both send a word address, high byte first, but code 4 counts from the start of the area while
// code 6 counts from the start of the region. Each case therefore lists the two encodings side by
// side.
struct Case {
    const char* what;
    uint32_t address;
    uint8_t write[2];  // code 4
    uint8_t read[2];   // code 6's word address
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class AddressEncodingTest : public ::testing::TestWithParam<Case> {};

TEST_P(AddressEncodingTest, MatchesTheChipsCommands) {
    const Case& c = GetParam();
    uint8_t write[2];
    WriteAddress(c.address, write);
    EXPECT_EQ(write[0], c.write[0]);
    EXPECT_EQ(write[1], c.write[1]);
    uint8_t read[4];
    // The count 0x0140 has two different bytes, so the checks on read[2] and read[3] also fix its
    // order, high byte first.
    ReadRequest(c.address, 0x0140, read);
    EXPECT_EQ(read[0], c.read[0]);
    EXPECT_EQ(read[1], c.read[1]);
    EXPECT_EQ(read[2], 0x01);
    EXPECT_EQ(read[3], 0x40);
}

// For 0x4100, code 6 gets 0x4100 / 4 = 0x1040, while code 4 gets 0x100 / 4 = 0x0040. For 0x0403
// the word is 0x100 in both, and code 4 adds the byte offset 3 in bits 12 and 13, giving 0x3100.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressEncodingTest,
    ::testing::Values(Case{"end of main", 0x3FF8, {0x0F, 0xFE}, {0x0F, 0xFE}},
                      Case{"start of info", 0x4000, {0x00, 0x00}, {0x10, 0x00}},
                      Case{"inside info", 0x4100, {0x00, 0x40}, {0x10, 0x40}},
                      Case{"last info word", 0x477C, {0x01, 0xDF}, {0x11, 0xDF}},
                      Case{"byte offset kept by code 4 only", 0x0403, {0x31, 0x00}, {0x01, 0x00}},
                      Case{"last main byte", 0x3FFF, {0x3F, 0xFF}, {0x0F, 0xFF}}),
    CaseName());

}  // namespace
