// --board's text as numbers, ranges and device paths, the paths found among
// the boards offered.
#include "omniburn/cli/BoardSelection.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace {

// Turns the text of --board into board numbers in two steps: KVParseBoardSelection splits it into
// numbers, ranges and paths, then KVResolveBoardNames looks the paths up in this list, where a
// board's number is its position. The list holds one path twice, at 0 and 4, and an empty one at
// 3, to reach the refusals and the "(no device path)" wording.
const std::vector<std::string> kBoards = {"/dev/i2c-1", "emulator-5554", "192.168.1.7:5555", "", "/dev/i2c-1"};

struct SelectionCase {
    const char* what;
    const char* text;
    std::vector<int> boards;  // resolved; empty: refused
    const char* error = "";
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.what; }

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, NamesItsBoards) {
    BoardSelection selection;
    std::string error;
    // Names are resolved only once the text has parsed, so `error` comes from the first step that
    // failed.
    const bool ok =
        KVParseBoardSelection(GetParam().text, selection, error) && KVResolveBoardNames(selection, kBoards, error);
    EXPECT_EQ(ok ? selection.boards : std::vector<int>(), GetParam().boards);
    EXPECT_EQ(error, GetParam().error);
}

// Order is kept as typed: "3,emulator-5554,0-0" gives 3, 1, 0.
INSTANTIATE_TEST_SUITE_P(Cases, Selection, ::testing::Values(
    SelectionCase{"a number", "2", {2}},
    SelectionCase{"a serial with a dash is a path, not a range", "emulator-5554", {1}},
    SelectionCase{"a network serial", "192.168.1.7:5555", {2}},
    SelectionCase{"numbers, ranges and paths mixed, in order", "3,emulator-5554,0-0", {3, 1, 0}},
    SelectionCase{"a path no board has", "emulator-5556", {},
                  "--board: no board has the device path 'emulator-5556' (the boards: 0 /dev/i2c-1, 1 emulator-5554, "
                  "2 192.168.1.7:5555, 3 (no device path), 4 /dev/i2c-1)"},
    SelectionCase{"a path two boards have", "/dev/i2c-1", {},
                  "--board: '/dev/i2c-1' is the device path of boards 0 and 4; give the number"},
    SelectionCase{"a board by number and by path", "1,emulator-5554", {}, "--board names board 1 twice"}),
    CaseName());

TEST(Selection, APathGivesAGangOnlyWithOthers) {
    BoardSelection selection;
    std::string error;
    ASSERT_TRUE(KVParseBoardSelection("emulator-5554", selection, error));
    EXPECT_TRUE(selection.NamesPaths());
    EXPECT_FALSE(selection.Gang());
    // Parsing again into the same selection replaces what it held: the path is gone and 4-7 gives
    // four boards, both ends included.
    ASSERT_TRUE(KVParseBoardSelection("4-7", selection, error));
    EXPECT_FALSE(selection.NamesPaths());
    EXPECT_TRUE(selection.Gang());
    EXPECT_EQ(selection.boards, (std::vector<int>{4, 5, 6, 7})) << "numbers need no listing";
}

}  // namespace
