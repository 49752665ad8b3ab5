// Benchsim.ini as the bench reads it: numbers and paths of a board's keys.
#include "benchsim/BenchConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// Checks how a board's Bystanders key is read: each value goes into a one-board Benchsim.ini in a
// temporary folder and comes back through ReadBenchConfig and ReadBoardSettings as a list of
// addresses. A refused value shows as a non-empty problem text in the board's settings, while the
// configuration itself still counts as existing.
struct SBystanderCase {
    const char* what;
    const char* value;
    std::vector<uint8_t> addresses;
    bool valid;
};

void PrintTo(const SBystanderCase& c, std::ostream* out) { *out << c.what; }

class BenchBystanders : public ::testing::TestWithParam<SBystanderCase> {};

TEST_P(BenchBystanders, AreNumbersAsEverywhereElse) {
    const SBystanderCase& c = GetParam();
    TempDir home;
    home.Write("Benchsim.ini", std::string("[Main]\nBoardCount=1\n[Board0]\nBystanders=") + c.value + "\n");
    // The folder is passed in here, so a BENCHSIM_CONFIG left set by another test must not name a
    // different file.
    unsetenv("BENCHSIM_CONFIG");
    const benchsim::SBenchConfig config = benchsim::ReadBenchConfig(home.Path().string());
    ASSERT_TRUE(config.exists);
    const benchsim::SBoardSettings board = benchsim::ReadBoardSettings(config, 0);
    EXPECT_EQ(board.problem.empty(), c.valid) << board.problem;
    // Refused cases carry an empty list that is not compared.
    if (c.valid) {
        EXPECT_EQ(board.bystanders, c.addresses);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BenchBystanders, ::testing::Values(
    SBystanderCase{"hexadecimal and decimal", "0x10, 17 ,0X7f", {0x10, 17, 0x7f}, true},
    SBystanderCase{"a leading zero is decimal, as the command line reads it", "010,0127", {10, 127}, true},
    SBystanderCase{"none", "", {}, true},
    SBystanderCase{"above 7 bits", "128", {}, false},
    SBystanderCase{"a sign", "+5", {}, false},
    SBystanderCase{"an empty item", "0x10,,0x11", {}, false},
    SBystanderCase{"text", "0x1g", {}, false}), CaseName());

}  // namespace
