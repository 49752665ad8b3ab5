// How address texts from the product INI file and the Setting page become
// 7-bit addresses.
#include "plugins/livemend/OnlineSettings.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/CaseName.h"

namespace {

// One text with the results of both readers. The switch's reader yields a byte for whatever text
// it gets, while the page's reader can refuse, so the two columns differ for bad input.
struct Case {
    const char* what;
    const wchar_t* text;
    uint8_t setting;  // as the switch reads it
    int page;         // as the Setting page reads it; -1: no address, refused
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class LivemendAddressText : public ::testing::TestWithParam<Case> {};

TEST_P(LivemendAddressText, ReadsAsTheSwitchAndThePageDo) {
    const Case& c = GetParam();
    EXPECT_EQ(livemend::AddressFromSetting(c.text), c.setting);
    const std::optional<uint8_t> page = livemend::AddressFromPageText(c.text);
    // An int holds 0 to 255 and leaves -1 free for a refusal, which a uint8_t could not tell from
    // 0xFF.
    EXPECT_EQ(page ? int(*page) : -1, c.page);
}

// The switch takes the leading number and keeps its low 8 bits: 0x123 gives 0x23, 290 is 0x122 and
// gives 0x22, -1 gives 0xFF, and "34h" gives 34. Text without a number gives 0. The page refuses
// all of these, but both accept surrounding blanks and read "010" as ten.
INSTANTIATE_TEST_SUITE_P(
    Cases, LivemendAddressText,
    ::testing::Values(Case{"decimal", L"17", 0x11, 0x11},                          //
                      Case{"lower case hex", L"0x11", 0x11, 0x11},                 //
                      Case{"upper case X", L"0X11", 0x11, 0x11},                   //
                      Case{"hex digits in either case", L"0x2a", 0x2A, 0x2A},      //
                      Case{"beyond 8 bits", L"0x123", 0x23, -1},                   //
                      Case{"decimal above 255", L"290", 0x22, -1},                 //
                      Case{"trailing text", L"34h", 34, -1},                       //
                      Case{"no digits", L"abc", 0, -1},                            //
                      Case{"empty", L"", 0, -1},                                   //
                      Case{"prefix without digits", L"0x", 0, -1},                 //
                      Case{"blanks around", L"  18 ", 18, 18},                     //
                      Case{"negative", L"-1", 0xFF, -1},                           //
                      Case{"leading zero is not octal", L"010", 10, 10},           //
                      Case{"the highest", L"0xFF", 0xFF, 0xFF}),
    CaseName());

}  // namespace
