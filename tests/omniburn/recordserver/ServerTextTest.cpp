// Text as the server keeps it: valid UTF-8 without NUL, whatever bytes a
// plug-in or a board put into a record.
#include <gtest/gtest.h>

#include "omniburn/recordserver/PgSession.h"
#include "omniburn/recordserver/ServerText.h"
#include "tests/support/CaseName.h"

namespace {

// Runs tables of byte strings through KVServerText and KVServerMessageLine and compares the
// results exactly. A case carries a name, an input and the expected output, and one parameterised
// body per function makes the comparison. Control characters fare differently in the two tables:
// the first keeps an escape byte as it is, the second expects it spelled out.
struct TextCase {
    const char* what;
    std::string in;
    std::string out;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.what; }

class ServerText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ServerText, KeepsValidUtf8AndReplacesTheRest) { EXPECT_EQ(KVServerText(GetParam().in), GetParam().out); }

// U+FFFD in UTF-8. The table expects one for each rejected byte, not one for each bad sequence.
const std::string kReplacement = "\xEF\xBF\xBD";

// ED A0 80 would decode to the surrogate U+D800, and its three bytes give three replacements. The
// NUL case passes the length 3, since the string constructor would otherwise stop at the zero
// byte.
INSTANTIATE_TEST_SUITE_P(Cases, ServerText, ::testing::Values(
    TextCase{"ASCII and control characters stay", "Program\r\n\tok\x1b[0m", "Program\r\n\tok\x1b[0m"},
    TextCase{"two three and four byte forms stay", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5"},
    TextCase{"NUL", std::string("a\0b", 3), "a" + kReplacement + "b"},
    TextCase{"a Latin-1 byte", "caf\xE9", "caf" + kReplacement},
    TextCase{"a sequence cut short at the end", "x\xE2\x82", "x" + kReplacement + kReplacement},
    TextCase{"a lone continuation byte", "\x80x", kReplacement + "x"},
    TextCase{"an overlong form", "\xC0\xAF", kReplacement + kReplacement},
    TextCase{"a surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
    TextCase{"beyond U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement}),
    CaseName());

}  // namespace

namespace {

// A server's reason as the tool prints it: one line, nothing that steers a terminal.
struct LineCase {
    const char* what;
    std::string in;
    std::string out;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.what; }

class ServerMessageLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ServerMessageLine, IsOneVisibleLine) { EXPECT_EQ(KVServerMessageLine(GetParam().in), GetParam().out); }

// The newline and tab before "Is" become one space, and the final newline leaves nothing. Byte
// 0x1b turns into four visible characters.
INSTANTIATE_TEST_SUITE_P(Cases, ServerMessageLine, ::testing::Values(
    LineCase{"libpq's lines joined", "connection to server failed: No such file or directory\n\tIs the server running?\n",
             "connection to server failed: No such file or directory Is the server running?"},
    LineCase{"escape sequences shown, not run", "FATAL: \x1b]0;owned\x07\x1b[2J", "FATAL: \\x1b]0;owned\\x07\\x1b[2J"},
    LineCase{"carriage returns cannot overwrite the line", "ok\rFAKE", "ok FAKE"}), CaseName());

}  // namespace
