// The [Main] section every board library reads: where the file is,
// BoardCount within the library's limit and the log file beside it.
#include "boardframe/MainSettings.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

const SKVMainDefaults kDefaults = {"Boards.ini", "BOARDFRAME_TEST_CONFIG", 2, 64};

struct SMainCase {
    const char* what;
    const char* main;  // the [Main] lines
    int boardCount;
    const char* log;   // relative to the file's folder; "" none, or absolute when it starts with '/'
};
void PrintTo(const SMainCase& c, std::ostream* out) { *out << c.what; }

class MainSection : public ::testing::TestWithParam<SMainCase> {};

TEST_P(MainSection, GivesTheCountAndTheLog) {
    const SMainCase& c = GetParam();
    TempDir folder;
    // The [Board0] section has a Log key of its own: a reader that ran past the end of [Main]
    // would report a log file where the case expects none.
    const std::string file = folder.Write("settings/Boards.ini", std::string("[Main]\n") + c.main + "[Board0]\nLog=no\n");
    ScopedEnvironment named(kDefaults.variable, file);
    const SKVMainSettings main = KVReadMainSettings(kDefaults, folder.Path().string());
    EXPECT_TRUE(main.exists);
    EXPECT_EQ(main.file, file);
    EXPECT_EQ(main.base, folder.File("settings"));
    EXPECT_EQ(main.boardCount, c.boardCount);
    const std::string log = c.log;
    // A relative log is resolved against the ini file's folder, so x.log is expected as
    // settings/x.log below the temporary folder.
    EXPECT_EQ(main.logFile, log.empty() || log[0] == '/' ? log : folder.File("settings/" + log));
}

INSTANTIATE_TEST_SUITE_P(
    Frame, MainSection,
    ::testing::Values(SMainCase{"nothing said: the library's default", "", 2, ""},
                      SMainCase{"a count", "BoardCount=5\n", 5, ""},
                      SMainCase{"below zero is none", "BoardCount=-3\n", 0, ""},
                      SMainCase{"above the limit is the limit", "BoardCount=1000\n", 64, ""},
                      SMainCase{"a log beside the file", "Log=logs/../bench.log\n", 2, "bench.log"},
                      SMainCase{"an absolute log", "Log=/var/tmp/bench.log\n", 2, "/var/tmp/bench.log"},
                      SMainCase{"keys in any case", "boardcount=7\nLOG=x.log\n", 7, "x.log"}),
    CaseName());

TEST(MainSection, AMissingFileIsALibraryWithoutBoards) {
    TempDir folder;
    ScopedEnvironment named(kDefaults.variable, folder.File("none.ini"));
    const SKVMainSettings main = KVReadMainSettings(kDefaults, folder.Path().string());
    EXPECT_FALSE(main.exists);
    // The default of 2 applies to a file that lacks the key; without a file the count is 0.
    EXPECT_EQ(main.boardCount, 0);
    EXPECT_EQ(main.logFile, "");
}

TEST(MainSection, WithoutTheVariableTheFileBesideTheLibraryCounts) {
    TempDir folder;
    folder.Write("Boards.ini", "[Main]\nBoardCount=3\n");
    unsetenv(kDefaults.variable);
    const SKVMainSettings main = KVReadMainSettings(kDefaults, folder.Path().string());
    EXPECT_TRUE(main.exists);
    EXPECT_EQ(main.file, folder.File("Boards.ini"));
    EXPECT_EQ(main.boardCount, 3);
}

}  // namespace
