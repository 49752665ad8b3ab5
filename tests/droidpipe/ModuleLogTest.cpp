/*
 * Checks the module log against the real file system: how its file name is built, which folder it
 * lands in, the exact text of its entries, appending, deletion by age and a failed open. The
 * folder tests point HOME at a temporary folder, so a log opened with a module name and a serial
 * is created below it and read back as raw text. The name tests touch no file: they pass a fixed
 * local time and compare strings. Tests that compare entries close the log before they read it, as
 * closing adds an entry of its own.
 */
#include "droidpipe/ModuleLog.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "droidpipe/UserFolders.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

using droidpipe::CModuleLog;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison in the test and not as an error here.
std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// HOME and XDG_CONFIG_HOME in a temporary folder for one test.
class LogFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = getenv(name);
            m_saved.push_back({name, v ? v : ""});
        }
        setenv("HOME", m_home.Path().c_str(), 1);
        // The XDG lookup prefers this variable to HOME/.config; left set, it would lead past the
        // user-dirs.dirs that a test writes into the temporary home.
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            // An empty saved value stands for a variable that was not set, so it is removed again.
            // One that was set but empty also ends up unset.
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
    }
    TempDir m_home;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

struct NameCase {
    const char* what;
    const char* module;
    const char* serial;
    const char* expected;
};

// Letters, digits, hyphens and dots of the serial stay, and each other character here becomes one
// dot. In "../x/y z\w" the two dots stay and the slash adds a third, then the slash, the space and
// the backslash give one dot each: "...x.y.z.w". No separator is left that could lead out of the
// folder.
const NameCase kNameCases[] = {
    {"network serial", "I2C", "192.168.1.23:5555", "I2C_192.168.1.23.5555_2024_03_05.log"},
    {"usb serial", "Regmap", "R58M41ABCDE", "Regmap_R58M41ABCDE_2024_03_05.log"},
    {"emulator serial", "Extended", "emulator-5554", "Extended_emulator-5554_2024_03_05.log"},
    {"serial with path characters", "I2C", "../x/y z\\w", "I2C_...x.y.z.w_2024_03_05.log"},
};

class LogFileName : public ::testing::TestWithParam<NameCase> {};

}  // namespace

TEST_P(LogFileName, IsOnePlainFileOfTheDay) {
    std::tm day{};
    // tm counts years from 1900 and months from 0, so 124, 2 and 5 mean 2024_03_05. Noon with
    // tm_isdst at -1 lets mktime settle daylight saving itself, and an hour's shift could not move
    // the result to another day.
    day.tm_year = 124;
    day.tm_mon = 2;
    day.tm_mday = 5;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    EXPECT_EQ(CModuleLog::FileName(GetParam().module, GetParam().serial, mktime(&day)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogFileName, ::testing::ValuesIn(kNameCases), CaseName());

TEST_F(LogFolderTest, FolderAndItsParentsAreMade) {
    CModuleLog log;
    ASSERT_TRUE(log.Open("I2C", "127.0.0.1:5555"));
    // With no user-dirs.dirs in the temporary home, the documents folder falls back to "Documents"
    // below HOME.
    EXPECT_EQ(CModuleLog::Folder(), m_home.Path().string() + "/Documents/Korvane/Droidpipe");
    EXPECT_EQ(fs::path(log.Path()).parent_path(), CModuleLog::Folder());
    EXPECT_TRUE(fs::is_regular_file(log.Path()));
}

TEST_F(LogFolderTest, DocumentsFolderFollowsUserDirs) {
    // The file holds $HOME literally, as the desktop's own tool writes it, so the expected paths
    // also prove that it is replaced by the current HOME and that the comment line is skipped.
    m_home.Write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(droidpipe::DocumentsFolder(), m_home.Path().string() + "/Dokumente");
    EXPECT_EQ(droidpipe::DesktopFolder(), m_home.Path().string() + "/Schreibtisch");
    EXPECT_EQ(droidpipe::ExpandFolderTokens("%DESKTOP%/a:%MYDOCUMENT%"),
              m_home.Path().string() + "/Schreibtisch/a:" + m_home.Path().string() + "/Dokumente");
    CModuleLog log;
    ASSERT_TRUE(log.Open("I2C", "s"));
    // rfind with position 0 is a starts-with test. The rest of the name is today's date, which the
    // test leaves open.
    EXPECT_EQ(log.Path().rfind(m_home.Path().string() + "/Dokumente/Korvane/Droidpipe/I2C_s_", 0), 0u) << log.Path();
}

TEST_F(LogFolderTest, EntriesKeepTheirForm) {
    std::string path;
    {
        CModuleLog log;
        ASSERT_TRUE(log.Open("I2C", "s"));
        path = log.Path();
        log.Message(" Start ADB Shell", false);
        log.Message(" Switching to root failed", true);
        log.Result(true, "KV_BB_SUCCESS", "WriteToI2C => x");
        log.Result(false, "KV_BB_NO_RESPONSE", "ReadFromI2C => y");
        log.Close();
    }
    // Seconds may begin with 6, which lets a leap second through.
    const std::string stamp = "\\[[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\]";
    // Each entry begins with its line break instead of ending with one, so the text starts with
    // "\n" and has none at the end. A failure puts "[ERROR]" on a line before the stamp, and a
    // failed Result adds its code there, while the code of a successful Result is not written.
    // regex_match has to cover the whole text, so one stray character fails the test.
    const std::regex form("\n" + stamp + " Open Log File" + "\n" + stamp + " Start ADB Shell" + "\n\\[ERROR\\]\n" + stamp +
                          " Switching to root failed" + "\n" + stamp + " \\(S\\) WriteToI2C => x" +
                          "\n\\[ERROR\\]\nErrCode: KV_BB_NO_RESPONSE\n" + stamp + " \\(F\\) ReadFromI2C => y" + "\n" +
                          stamp + " Close Log File");
    EXPECT_TRUE(std::regex_match(Text(path), form)) << Text(path);
}

TEST_F(LogFolderTest, AnOpenLogIsClosedOnExec) {
    CModuleLog log;
    ASSERT_TRUE(log.Open("I2C", "s"));
    int descriptors = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The links in /proc/self/fd name the open files. With the error_code overload an entry
        // that cannot be read gives an empty path, which is skipped, instead of throwing.
        if (fs::read_symlink(entry.path(), error) != fs::path(log.Path())) continue;
        ++descriptors;
        // fdinfo's flags are octal; O_CLOEXEC is 02000000.
        const std::string info = Text("/proc/self/fdinfo/" + entry.path().filename().string());
        const size_t at = info.find("flags:");
        ASSERT_NE(at, std::string::npos) << info;
        EXPECT_NE(std::stoul(info.substr(at + 6), nullptr, 8) & 02000000, 0u) << "no adb child may inherit it";
    }
    EXPECT_EQ(descriptors, 1);
}

TEST_F(LogFolderTest, TodaysFileIsAppendedTo) {
    std::string path;
    for (int i = 0; i < 2; ++i) {
        CModuleLog log;
        ASSERT_TRUE(log.Open("Regmap", "dev"));
        path = log.Path();
        log.Message(" entry " + std::to_string(i), false);
        log.Close();
    }
    const std::string text = Text(path);
    EXPECT_NE(text.find(" entry 0"), std::string::npos);
    EXPECT_NE(text.find(" entry 1"), std::string::npos);
    // Two rounds of three entries (open, message, close), each led by one line break, make 6.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

TEST_F(LogFolderTest, FilesOlderThanSevenDaysAreDeleted) {
    const std::string folder = CModuleLog::Folder();
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    const auto age = [&](const std::string& name, std::chrono::hours hours) {
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of this statement. Were it still open, its later
        // flush would renew the time set on the next line.
        std::ofstream(path) << "old";
        fs::last_write_time(path, now - hours);
        return path;
    };
    // The two ages, 169 and 167 hours, lie one hour either side of the limit of 168. Both names
    // carry dates from 2020, yet the second file stays: the file's modification time decides, not
    // the date in its name.
    const std::string old = age("I2C_dev_2020_01_01.log", std::chrono::hours(24 * 7 + 1));
    const std::string recent = age("I2C_dev_2020_01_08.log", std::chrono::hours(24 * 7 - 1));
    fs::create_directories(folder + "/kept-folder");
    CModuleLog log;
    ASSERT_TRUE(log.Open("I2C", "dev"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::is_directory(folder + "/kept-folder"));
}

TEST_F(LogFolderTest, UnwritableFolderGivesNoLog) {
    // A file where the folder should be.
    m_home.Write("Documents/Korvane", "not a folder");
    CModuleLog log;
    EXPECT_FALSE(log.Open("I2C", "dev"));
    EXPECT_FALSE(log.IsOpen());
    // Message has no result to check; the point is that a call on a log that failed to open
    // returns normally.
    log.Message(" goes nowhere", true);
}
