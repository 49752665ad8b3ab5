// Where Hublane finds its board libraries and its log.
#include "hublane/HublaneConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

using hublane::ReadHublaneConfig;
using hublane::SHublaneConfig;

struct SListCase {
    const char* what;
    const char* ini;  // Hublane.ini beside the library; null for none
    std::vector<std::string> libraries;  // relative ones are beside the library
};

class HublaneLibraryList : public ::testing::TestWithParam<SListCase> {
protected:
    void SetUp() override { unsetenv("HUBLANE_CONFIG"); }
    TempDir m_home;
};

TEST_P(HublaneLibraryList, ReadsTheList) {
    const SListCase& c = GetParam();
    if (c.ini) m_home.Write("Hublane.ini", c.ini);
    const SHublaneConfig config = ReadHublaneConfig(m_home.Path().string());
    std::vector<std::string> expected;
    for (const std::string& library : c.libraries)
        expected.push_back(library[0] == '/' ? library : m_home.File(library));
    EXPECT_EQ(config.libraries, expected);
    EXPECT_EQ(config.file, c.ini ? m_home.File("Hublane.ini") : "");
    EXPECT_EQ(config.problem, "");
}

INSTANTIATE_TEST_SUITE_P(
    Hublane, HublaneLibraryList,
    ::testing::Values(
        SListCase{"no file gives the default", nullptr, {"libDroidpipe.so"}},
        SListCase{"the build's list", "[Main]\nBoardLibraries=libBenchsim.so;libDroidpipe.so\n",
                  {"libBenchsim.so", "libDroidpipe.so"}},
        SListCase{"absolute, blanks and empty entries", "[main]\nboardlibraries= a.so ;; /opt/b.so ; ./c.so;\n",
                  {"a.so", "/opt/b.so", "c.so"}},
        SListCase{"each library once", "[Main]\nBoardLibraries=a.so;./a.so;b.so;a.so\n", {"a.so", "b.so"}},
        SListCase{"key absent gives the default", "[Main]\nLog=x.log\n", {"libDroidpipe.so"}},
        SListCase{"an empty list is no library", "[Main]\nBoardLibraries=\n", {}}),
    CaseName());

TEST(HublaneConfig, TheEnvironmentNamesAnotherFile) {
    TempDir home, elsewhere;
    home.Write("Hublane.ini", "[Main]\nBoardLibraries=home.so\n");
    const std::string file = elsewhere.Write("sub/mine.ini", "[Main]\nBoardLibraries=mine.so\nLog=logs/hub.log\n");
    setenv("HUBLANE_CONFIG", file.c_str(), 1);
    const SHublaneConfig config = ReadHublaneConfig(home.Path().string());
    EXPECT_EQ(config.file, file);
    // Libraries live beside Hublane; the log is beside the settings file.
    EXPECT_EQ(config.libraries, std::vector<std::string>{home.File("mine.so")});
    EXPECT_EQ(config.logFile, elsewhere.File("sub/logs/hub.log"));
}

TEST(HublaneConfig, AMissingNamedFileIsReportedAndGivesTheDefault) {
    TempDir home;
    home.Write("Hublane.ini", "[Main]\nBoardLibraries=home.so\n");
    setenv("HUBLANE_CONFIG", home.File("absent.ini").c_str(), 1);
    const SHublaneConfig config = ReadHublaneConfig(home.Path().string());
    EXPECT_EQ(config.libraries, std::vector<std::string>{home.File("libDroidpipe.so")});
    EXPECT_NE(config.problem.find(home.File("absent.ini")), std::string::npos) << config.problem;
    EXPECT_EQ(config.logFile, "");
}

}  // namespace
