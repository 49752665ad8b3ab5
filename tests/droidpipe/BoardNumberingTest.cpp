// Which device is which board number: one board per identity, pinned
// numbers first, the others in order of identity on the free numbers, a
// device that does not answer in its place, one that refused left out.
#include "droidpipe/BoardNumbering.h"

#include <gtest/gtest.h>

#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"

using namespace droidpipe;

namespace {

// A probed device: its adb serial, identity and condition.
struct SDevice {
    const wchar_t* serial;
    const wchar_t* identity;
    int condition = BOARD_USABLE;
};

// Pins map a board number to a hardware identity or an adb serial.
struct NumberingCase {
    const char* what;
    std::vector<SDevice> devices;  // in adb's listing order
    std::map<int, std::wstring> pins;
    // Each board as "serial/condition[+other serials]", in number order.
    std::vector<std::string> boards;
    // Only the number of messages is compared, not their text.
    size_t problems = 0;
};

void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.what; }

// "A/0+B" is a board reached through serial A, usable, with B as a second serial of the same
// device. A number left empty has no serial and shows as "/5".
std::string Shown(const CKVAdbInfo& board) {
    std::string text = KVToNarrow(board.serial) + "/" + std::to_string(board.condition);
    for (const std::wstring& other : board.otherSerials) text += "+" + KVToNarrow(other);
    return text;
}

class Numbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(Numbering, GivesEachDeviceItsBoard) {
    std::vector<std::unique_ptr<CKVAdbInfo>> devices;
    for (const SDevice& d : GetParam().devices) {
        auto info = std::make_unique<CKVAdbInfo>();
        info->serial = d.serial;
        info->identity = d.identity;
        info->condition = d.condition;
        devices.push_back(std::move(info));
    }
    std::vector<std::wstring> problems;
    // Takes over the probed devices, so the vector is built afresh for each case and not used
    // again after the move.
    const auto boards = NumberBoards(std::move(devices), GetParam().pins, problems);
    std::vector<std::string> shown;
    for (const auto& board : boards) shown.push_back(Shown(*board));
    EXPECT_EQ(shown, GetParam().boards);
    EXPECT_EQ(problems.size(), GetParam().problems);
}

// Short names to keep the table readable. In the expected strings these conditions appear as 1, 2
// and 3, and a usable device as 0.
constexpr int N = BOARD_NOT_RESPONDING, S = BOARD_STATE, R = BOARD_REFUSED;

INSTANTIATE_TEST_SUITE_P(Cases, Numbering, ::testing::Values(
    NumberingCase{"in order of identity, not of adb's listing",
                  {{L"10.0.0.9:5555", L"R58C"}, {L"10.0.0.2:5555", L"R58D"}, {L"emulator-5554", L"R58A"}},
                  {},
                  {"emulator-5554/0", "10.0.0.9:5555/0", "10.0.0.2:5555/0"}},
    NumberingCase{"a device that does not answer, is offline or unauthorized keeps its place",
                  {{L"A", L"KV1"}, {L"B", L"KV2", N}, {L"C", L"KV3", S}, {L"D", L"KV4"}},
                  {},
                  {"A/0", "B/1", "C/2", "D/0"}},
    NumberingCase{"one device under two serials is one board, through the serial that works",
                  {{L"192.168.1.7:5555", L"R58M"}, {L"R58M", L"R58M", N}, {L"X", L"KV9"}},
                  {},
                  {"X/0", "192.168.1.7:5555/0+R58M"}},
    NumberingCase{"of two that work, the first serial in order",
                  {{L"R58M", L"R58M"}, {L"192.168.1.7:5555", L"R58M"}},
                  {},
                  {"192.168.1.7:5555/0+R58M"}},
    NumberingCase{"a device that refused the tunnel is no board",
                  {{L"A", L"KV1", R}, {L"B", L"KV2"}},
                  {},
                  {"B/0"}},
    NumberingCase{"pins by hardware or adb serial come first, the others fill the free numbers",
                  {{L"A", L"KV1"}, {L"B", L"KV2"}, {L"C", L"KV3"}, {L"D", L"KV4"}},
                  {{0, L"KV3"}, {2, L"D"}},
                  {"C/0", "A/0", "D/0", "B/0"}},
    NumberingCase{"a pinned device adb does not list keeps its number, and the gap below it",
                  {{L"A", L"KV1"}},
                  {{3, L"KV7"}},
                  {"A/0", "/5", "/5", "KV7/4"}},
    NumberingCase{"a pinned device that refused is still its board",
                  {{L"A", L"KV1", R}},
                  {{0, L"KV1"}},
                  {"A/3"}},
    NumberingCase{"a second serial of a pinned device is no board of its own",
                  {{L"A", L"KV1"}, {L"B", L"KV1"}, {L"C", L"KV2"}},
                  {{1, L"B"}},
                  {"C/0", "A/0+B"}},
    NumberingCase{"a device pinned twice keeps the first number",
                  {{L"A", L"KV1"}, {L"B", L"KV2"}},
                  {{0, L"KV1"}, {1, L"A"}},
                  {"A/0", "B/0"},
                  1}),
    CaseName());

}  // namespace
