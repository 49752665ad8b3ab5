// How address texts from the product INI file and the Setting page become
// 7-bit addresses.
#include "plugins/livemend/OnlineSettings.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace {

struct Case {
    const char* what;
    const wchar_t* text;
    uint8_t setting;  // as the switch reads it
    uint8_t page;     // as the Setting page rewrites it
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LivemendAddressText : public ::testing::TestWithParam<Case> {};

TEST_P(LivemendAddressText, ReadsAsTheSwitchAndThePageDo) {
    const Case& c = GetParam();
    EXPECT_EQ(livemend::AddressFromSetting(c.text), c.setting);
    EXPECT_EQ(livemend::AddressFromPageText(c.text), c.page);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LivemendAddressText,
    ::testing::Values(Case{"decimal", L"17", 0x11, 0x11},                          //
                      Case{"lower case hex", L"0x11", 0x11, 0x11},                 //
                      Case{"upper case X is hex only for the switch", L"0X11", 0x11, 0x00},
                      Case{"hex digits in either case", L"0x2a", 0x2A, 0x2A},      //
                      Case{"low 8 bits", L"0x123", 0x23, 0x23},                    //
                      Case{"decimal above 255", L"290", 0x22, 0x22},               //
                      Case{"digits up to the first other character", L"34h", 34, 34},
                      Case{"no digits", L"abc", 0, 0},                             //
                      Case{"empty", L"", 0, 0},                                    //
                      Case{"prefix without digits", L"0x", 0, 0},                  //
                      Case{"leading blanks", L"  18", 18, 18},                     //
                      Case{"negative wraps", L"-1", 0xFF, 0xFF},                   //
                      Case{"leading zero is not octal", L"010", 10, 10}),
    CaseName());

}  // namespace
