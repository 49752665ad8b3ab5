// cmake --install: the installed tree runs on its own, keeps every file it
// writes in the user's folders, and finds its settings where Linux expects.
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/packaging/InstalledTree.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;

namespace {

// Every file under `folder` (relative names), with its size.
std::map<std::string, uintmax_t> FilesUnder(const std::string& folder) {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        files[fs::relative(entry.path(), folder).string()] = entry.file_size();
    }
    return files;
}

bool IsElf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

TEST_F(InstalledTree, ProgramsTheDemoChipAsAUserWould) {
    const auto before = FilesUnder(prefix);

    const RunResult products = Cli({"products"});
    EXPECT_EQ(products.status, 0) << products.err;
    EXPECT_EQ(products.out, ProductsIn(prefix + "/share/omniburn/workspace/ProductList"));
    EXPECT_NE(products.out.find("AC912x OTP\n"), std::string::npos);

    const RunResult program = Cli({"program", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")});
    EXPECT_EQ(program.status, 0) << program.err;
    EXPECT_EQ(program.out, "Program successfully\n") << program.err;
    const RunResult verify = Cli({"verify", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")});
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.out, "Verify successfully\n") << verify.err;

    // The chip's state and the logs are the user's; the installation is untouched.
    EXPECT_TRUE(fs::is_regular_file(StateFolder() + "/benchsim-state/board0.state"));
    EXPECT_TRUE(fs::is_regular_file(StateFolder() + "/hublane.log"));
    EXPECT_TRUE(fs::is_regular_file(StateFolder() + "/i2c_log.txt"));
    EXPECT_FALSE(fs::exists(home + "/i2c_log.txt")) << "nothing where the user stands";
    EXPECT_EQ(FilesUnder(prefix), before);
}

// Fusemill's bus log that cannot be opened is one of the tool's message
// lines (and in --json), and the chip is served all the same.
TEST_F(InstalledTree, ALogThatCannotBeOpenedIsAMessage) {
    ASSERT_EQ(Cli({"products"}).status, 0);
    fs::create_directories(StateFolder() + "/i2c_log.txt");
    const std::string told = StateFolder() + "/i2c_log.txt: Is a directory";
    const RunResult program = Cli({"program", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")});
    EXPECT_EQ(program.status, 0) << program.err;
    EXPECT_EQ(program.out, "Program successfully\n") << program.err;
    EXPECT_NE(program.err.find("message: " + told + "\n"), std::string::npos) << program.err;
    EXPECT_EQ(program.err.find("\n" + told), std::string::npos) << "no bare line: " << program.err;
    EXPECT_NE(program.err.rfind(told, 0), 0u) << "no bare line: " << program.err;
    const RunResult json = Cli({"--json", "verify", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(told), std::string::npos) << json.out;
}

TEST_F(InstalledTree, TheChipStateOutlivesTheProcess) {
    ASSERT_EQ(Cli({"products"}).status, 0);  // the first start makes the user's workspace
    // An OTP chip takes two programs; the third finds it full, so every
    // run must have met the same chip.
    for (const char* expected : {"Program successfully\n", "Program successfully\n"})
        EXPECT_EQ(Cli({"program", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")}).out, expected);
    const RunResult third = Cli({"program", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")});
    EXPECT_NE(third.status, 0);
    EXPECT_NE(third.out.find("Program failed"), std::string::npos) << third.out;
    // The bench command of the installation sees the same bench.
    const RunResult reset = Installed("benchsim", {"reset", "0"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(Cli({"program", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")}).out, "Program successfully\n");
}

TEST_F(InstalledTree, RunPathsStayInsideTheInstallation) {
    int elfFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.is_symlink() || !entry.is_regular_file() || !IsElf(entry.path())) continue;
        ++elfFiles;
        const RunResult dynamic = RunProgram({"readelf", "-d", entry.path().string()}, InheritedEnvironment());
        ASSERT_EQ(dynamic.status, 0) << dynamic.err;
        // One kind of run path only: the one this build writes.
        const std::string other = std::string(OMNIBURN_RUN_PATH_TAG) == "RPATH" ? "(RUNPATH)" : "(RPATH)";
        EXPECT_EQ(dynamic.out.find(other), std::string::npos) << entry.path();
        const std::string label = std::string("Library ") + OMNIBURN_RUN_PATH_LABEL + ": [";
        const size_t runpath = dynamic.out.find(label);
        if (runpath == std::string::npos) continue;
        const size_t start = runpath + label.size();
        const std::string value = dynamic.out.substr(start, dynamic.out.find(']', start) - start);
        EXPECT_EQ(value.rfind("$ORIGIN", 0), 0u) << entry.path() << ": " << value;
        EXPECT_EQ(value.find(':'), std::string::npos) << entry.path() << ": " << value;
    }
    EXPECT_GE(elfFiles, 10);
    // The libraries programs link carry their interface version.
    for (const char* library : {"libHublane.so.1", "libPagewell.so.1"})
        EXPECT_TRUE(fs::exists(prefix + "/lib/" + std::string(library))) << library;
}

TEST_F(InstalledTree, TheWorkspaceIsTheUsersCopyMadeOnce) {
    ASSERT_EQ(Cli({"products"}).status, 0);
    const std::string mine = DataFolder() + "/workspace/ProductList/Mine.ini";
    fs::copy_file(DataFolder() + "/workspace/ProductList/AC912x OTP.ini", mine);
    fs::remove(DataFolder() + "/workspace/ProductList/PM4631 MTP.ini");

    // Later starts keep the user's workspace as it is.
    const std::string listing = Cli({"products"}).out;
    EXPECT_EQ(listing, ProductsIn(DataFolder() + "/workspace/ProductList"));
    EXPECT_NE(listing.find("Mine\n"), std::string::npos);
    EXPECT_EQ(listing.find("PM4631 MTP\n"), std::string::npos);
    EXPECT_EQ(Cli({"program", "-p", "Mine", "-f", Sample("AC912x.qmf")}).out, "Program successfully\n");
    EXPECT_FALSE(fs::exists(prefix + "/bin/workspace"));

    // XDG_DATA_HOME moves it; a relative value is ignored, as the XDG rules say.
    const std::string elsewhere = dir.File("data");
    EXPECT_EQ(Cli({"products"}, {{"XDG_DATA_HOME", elsewhere}}).out,
              ProductsIn(prefix + "/share/omniburn/workspace/ProductList"));
    EXPECT_TRUE(fs::is_directory(elsewhere + "/omniburn/workspace/ProductList"));
    EXPECT_EQ(Cli({"products"}, {{"XDG_DATA_HOME", "relative/data"}}).out, listing);
    EXPECT_FALSE(fs::exists(home + "/relative"));
}

// Which settings file counts, shown by where the bench has its register-map
// chip (at 0x50): the installation's bench on board 3, the test's own on
// board 0, an empty bench nowhere.
struct SSettingsCase {
    const char* what;
    const char* userBench;   // ~/.config/omniburn/Benchsim.ini, or null
    const char* otherBench;  // a file named through `variable`, or null
    const char* variable;    // BENCHSIM_CONFIG, or XDG_CONFIG_HOME for a folder
    const char* answering;   // the boards of 0 and 3 where the register map answers
};

const char* const kRegisterMapBench = "[Main]\nBoardCount=1\n[Board0]\nChip=regmap256\nState=mine/board0.state\n";
const char* const kEmptyBench = "[Main]\nBoardCount=0\n";

void PrintTo(const SSettingsCase& c, std::ostream* out) { *out << c.what; }

class InstalledSettings : public InstalledTree, public ::testing::WithParamInterface<SSettingsCase> {};

TEST_P(InstalledSettings, TheFirstFileFoundCounts) {
    const SSettingsCase& c = GetParam();
    Environment env;
    if (c.userBench) UserSettings("Benchsim.ini", c.userBench);
    if (c.otherBench) {
        if (std::string(c.variable) == "XDG_CONFIG_HOME") {
            dir.Write("config/omniburn/Benchsim.ini", c.otherBench);
            env[c.variable] = dir.File("config");
        } else {
            env[c.variable] = dir.Write("named/Bench.ini", c.otherBench);
        }
    }
    std::string answering;
    for (const char* board : {"0", "3"}) {
        const RunResult read = Cli({"--board", board, "reg-read", "0x50", "0x00", "1"}, env);
        if (read.status == 0) answering += board;
    }
    EXPECT_EQ(answering, c.answering);
    // Relative paths of a file in a settings folder count from the state folder.
    if (c.userBench == kRegisterMapBench) {
        EXPECT_TRUE(fs::is_regular_file(StateFolder() + "/mine/board0.state"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstalledSettings, ::testing::Values(
    SSettingsCase{"the installation's file", nullptr, nullptr, nullptr, "3"},
    SSettingsCase{"the user's file before it", kRegisterMapBench, nullptr, nullptr, "0"},
    SSettingsCase{"an empty bench of the user's hides the installation's", kEmptyBench, nullptr, nullptr, ""},
    SSettingsCase{"XDG_CONFIG_HOME moves the user's folder", kEmptyBench, kRegisterMapBench, "XDG_CONFIG_HOME", "0"},
    SSettingsCase{"the variable before all", kEmptyBench, kRegisterMapBench, "BENCHSIM_CONFIG", "0"}), CaseName());

// The installed boards list puts the real boards first: board 0 of a
// station with an adapter or a phone is never the simulated bench.
TEST_F(InstalledTree, RealBoardsComeBeforeTheSimulatedBench) {
    EXPECT_NE(TempDir::Read(prefix + "/etc/omniburn/Hublane.ini")
                  .find("BoardLibraries=libI2cdev.so;libDroidpipe.so;libBenchsim.so\n"),
              std::string::npos);
    // Neither an adapter nor a phone: the bench's boards from 0, as in the build tree.
    const RunResult bare = Cli({"boards"});
    EXPECT_EQ(bare.out.rfind("0\tSimulated Bench | ", 0), 0u) << bare.out << bare.err;
    // An adapter the settings name is board 0, plugged in or not; the bench follows it.
    UserSettings("I2cdev.ini", "[Main]\nBoardCount=1\n[Board0]\nAdapter=CP2112 SMBus Bridge\n");
    const RunResult real = Cli({"boards"});
    EXPECT_EQ(real.out.rfind("0\tLinux I2C Adapter | i2c adapter 'CP2112 SMBus Bridge' | I2cdev", 0), 0u)
        << real.out << real.err;
    EXPECT_NE(real.out.find("\n1\tSimulated Bench | "), std::string::npos) << real.out;
}

TEST_F(InstalledTree, TheUsersHublaneSettingsChooseTheBoardLibraries) {
    UserSettings("Hublane.ini", "[Main]\nBoardLibraries=\nLog=mine.log\n");
    ASSERT_EQ(Cli({"products"}).status, 0);
    const RunResult program = Cli({"program", "-p", "AC912x OTP", "-f", Sample("AC912x.qmf")});
    EXPECT_NE(program.status, 0);
    EXPECT_NE(program.err.find("bridge board 0"), std::string::npos) << program.err;
    EXPECT_TRUE(fs::is_regular_file(StateFolder() + "/mine.log"));
}

}  // namespace
