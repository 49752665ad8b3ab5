/*
 * Tests KVVisibleText, which turns control bytes and malformed UTF-8 into \xNN text and leaves
 * readable characters alone. A table supplies input, extra characters to escape and the expected
 * text; each row is also escaped a second time. A separate loop feeds in every byte value by
 * itself.
 */
#include "shared/common/VisibleText.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace {

struct Case {
    const char* what;
    std::string_view text;
    // Characters to escape in addition to the usual ones; an empty string adds none.
    const char* also;
    const char* shown;
};

// Some literals are split, as in "\x9b" "2J", because a hex escape would otherwise swallow the 2
// as another digit. The NUL row gives its length, since a plain C string would end at the NUL.
const Case kCases[] = {
    {"plain text stays", "Program successfully", "", "Program successfully"},
    {"tab, line feed and carriage return", "a\tb\nc\rd", "", "a\\x09b\\x0ac\\x0dd"},
    {"an escape sequence is shown, not run", "\x1b]0;owned\x07\x1b[2J", "", "\\x1b]0;owned\\x07\\x1b[2J"},
    {"NUL and DEL", std::string_view("x\0y\x7f", 4), "", "x\\x00y\\x7f"},
    {"readable UTF-8 stays", "\xC2\xB5V M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x94\xA5", "", "\xC2\xB5V M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x94\xA5"},
    {"C1 control CSI in UTF-8", "a\xC2\x9B" "2J", "", "a\\xc2\\x9b2J"},
    {"NEL and the first C1 control", "\xC2\x85\xC2\x80", "", "\\xc2\\x85\\xc2\\x80"},
    {"a lone CSI byte", "a\x9b" "2J", "", "a\\x9b2J"},
    {"a cut sequence", "ab\xC3", "", "ab\\xc3"},
    {"a lead byte without its continuation", "\xE2\x82z", "", "\\xe2\\x82z"},
    {"an overlong slash", "\xC0\xAF", "", "\\xc0\\xaf"},
    {"a surrogate", "\xED\xA0\x80", "", "\\xed\\xa0\\x80"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", "", "\\xf4\\x90\\x80\\x80"},
    {"the backslash stays", "C:\\dir \\x41", "", "C:\\dir \\x41"},
    {"a quote asked for", "say \"hi\"", "\"", "say \\x22hi\\x22"},
    {"a quote not asked for", "say \"hi\"", "", "say \"hi\""},
};

class VisibleText : public ::testing::TestWithParam<Case> {};

// The second pass can only match because backslashes are left alone: escaping them would change
// "\x09" again.
TEST_P(VisibleText, ShowsWhatCouldSteerTheTerminalAsHex) {
    const Case& c = GetParam();
    const std::string shown = KVVisibleText(c.text, c.also);
    EXPECT_EQ(shown, c.shown);
    // Escaped text escaped again is the same: pieces escaped where they are
    // made pass unchanged where the line is printed.
    EXPECT_EQ(KVVisibleText(shown), shown);
    // Holds with the extra characters too, as an escaped quote is written \x22 and contains no
    // quote.
    EXPECT_EQ(KVVisibleText(shown, c.also), shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, VisibleText, ::testing::ValuesIn(kCases), CaseName());

// Every byte value alone: what passes is printable ASCII, nothing else.
TEST(VisibleTextBytes, OnlyPrintableAsciiPassesAlone) {
    for (int b = 0; b < 256; ++b) {
        const std::string shown = KVVisibleText(std::string(1, static_cast<char>(b)));
        // Bytes from 0x80 up are never a complete UTF-8 sequence alone, so they are escaped here
        // although they pass inside a valid character.
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(shown, std::string(1, static_cast<char>(b))) << b;
        } else {
            EXPECT_EQ(shown.size(), 4u) << b;
            EXPECT_EQ(shown.substr(0, 2), "\\x") << b;
        }
    }
}

}  // namespace
