// Where Hublane finds its board libraries and its log.
#include "hublane/HublaneConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

using hublane::ReadHublaneConfig;
using hublane::SHublaneConfig;

// A row gives the settings text and the list expected from it. The test below turns relative names
// into paths under its temporary folder and keeps those starting with '/' as they are.
struct SListCase {
    const char* what;
    const char* ini;  // Hublane.ini beside the library; null for none
    std::vector<std::string> libraries;  // relative ones are beside the library
};

class HublaneLibraryList : public ::testing::TestWithParam<SListCase> {
protected:
    // Tests further down leave HUBLANE_CONFIG set, and it outranks the file beside the library, so
    // it has to go before a row is read.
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
    // Without a file the name stays empty and so does the problem: a settings file that nobody
    // named may be absent without complaint.
    EXPECT_EQ(config.file, c.ini ? m_home.File("Hublane.ini") : "");
    EXPECT_EQ(config.problem, "");
}

// Section and key match in either case. In the third row the blanks around names are cut and the
// empty entries between semicolons dropped, leaving three libraries. In the fourth, "./a.so" is
// the same file as "a.so", so four entries become two, in order of first appearance. A missing key
// gives the default, but a key with an empty value gives an empty list.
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
    // This list must lose: home.so showing up in the result would mean the environment was
    // ignored.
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
    // A usable file beside the library, to show that a wrong HUBLANE_CONFIG leads to the built-in
    // default and not to this list.
    home.Write("Hublane.ini", "[Main]\nBoardLibraries=home.so\n");
    setenv("HUBLANE_CONFIG", home.File("absent.ini").c_str(), 1);
    const SHublaneConfig config = ReadHublaneConfig(home.Path().string());
    EXPECT_EQ(config.libraries, std::vector<std::string>{home.File("libDroidpipe.so")});
    EXPECT_NE(config.problem.find(home.File("absent.ini")), std::string::npos) << config.problem;
    EXPECT_EQ(config.logFile, "");
}

// An installed libHublane.so (lib/ of a prefix with share/omniburn) takes
// its settings from the settings folders and its board libraries from
// lib/omniburn/boards; its log goes to the user's state folder.
TEST(HublaneConfig, AnInstalledHublaneKeepsToTheInstallation) {
    TempDir prefix, home;
    for (const char* folder : {OMNIBURN_INSTALL_LIB_DIR, OMNIBURN_INSTALL_DATA_DIR})
        std::filesystem::create_directories(prefix.Path() / folder);
    // The expected paths are compared as text, so they start from the folder with its symbolic
    // links resolved.
    const std::string root = std::filesystem::canonical(prefix.Path()).string();
    const std::string lib = root + "/" OMNIBURN_INSTALL_LIB_DIR;
    const std::string boards = root + "/" OMNIBURN_INSTALL_BOARDS_DIR;
    unsetenv("HUBLANE_CONFIG");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_STATE_HOME");
    // HOME belongs to the whole process. Its value is copied before setenv, which may invalidate
    // the pointer getenv gave.
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.Path().c_str(), 1);

    // No settings file exists yet, so this is the default library, looked up in the boards folder
    // instead of beside the library.
    EXPECT_EQ(ReadHublaneConfig(lib).libraries, std::vector<std::string>{boards + "/libDroidpipe.so"});
    prefix.Write("etc/omniburn/Hublane.ini", "[Main]\nBoardLibraries=libBenchsim.so;/opt/x.so\nLog=hub.log\n");
    const SHublaneConfig config = ReadHublaneConfig(lib);
    EXPECT_EQ(config.file, root + "/etc/omniburn/Hublane.ini");
    EXPECT_EQ(config.libraries, (std::vector<std::string>{boards + "/libBenchsim.so", "/opt/x.so"}));
    EXPECT_EQ(config.logFile, home.File(".local/state/omniburn/hub.log"));
    // A Hublane.ini beside the library comes after the settings folders.
    prefix.Write(std::string(OMNIBURN_INSTALL_LIB_DIR) + "/Hublane.ini", "[Main]\nBoardLibraries=beside.so\n");
    // Two entries mean the list under etc still rules; the file beside the library would give one.
    EXPECT_EQ(ReadHublaneConfig(lib).libraries.size(), 2u);

    // The checks above are EXPECT_ ones, which let the test run on, so HOME is put back after a
    // failed check too.
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
