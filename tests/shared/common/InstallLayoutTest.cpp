// Where an installation keeps its parts, told from a module's folder, and
// where per-user files and settings files are found.
#include "shared/common/InstallLayout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "shared/common/SettingsLookup.h"
#include "shared/common/XdgFolders.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct SSettingsFolderCase {
    const char* what;
    const char* prefix;
    const char* folder;
};

// GoogleTest calls this to show the parameter in its messages; it finds the function because it
// stands in the same namespace as the type.
void PrintTo(const SSettingsFolderCase& c, std::ostream* out) { *out << c.what; }

class SystemSettingsFolder : public ::testing::TestWithParam<SSettingsFolderCase> {};

TEST_P(SystemSettingsFolder, FollowsTheGnuRules) {
    EXPECT_EQ(KVSystemSettingsFolderOf(GetParam().prefix), GetParam().folder);
}

// There are three rules. A last folder named exactly "usr" is swapped for its sibling "etc", a
// prefix under /opt maps to /etc/opt, and any other prefix gets its own "etc" below it. So
// /tmp/root/usr gives /tmp/root/etc, but /tmp/myusr gives /tmp/myusr/etc.
INSTANTIATE_TEST_SUITE_P(Prefixes, SystemSettingsFolder, ::testing::Values(
    SSettingsFolderCase{"the system", "/usr", "/etc"},
    SSettingsFolderCase{"a scratch root", "/tmp/root/usr", "/tmp/root/etc"},
    SSettingsFolderCase{"an opt folder", "/opt/omniburn", "/etc/opt/omniburn"},
    SSettingsFolderCase{"a local prefix", "/usr/local", "/usr/local/etc"},
    SSettingsFolderCase{"a home prefix", "/home/me/apps", "/home/me/apps/etc"},
    SSettingsFolderCase{"a name ending in usr is no usr", "/tmp/myusr", "/tmp/myusr/etc"}), CaseName());

// A prefix with the installation's data folder, as cmake --install makes it.
struct FakeInstallation {
    FakeInstallation() {
        for (const char* folder : {OMNIBURN_INSTALL_BIN_DIR, OMNIBURN_INSTALL_BOARDS_DIR, OMNIBURN_INSTALL_PLUGINS_DIR,
                                   OMNIBURN_INSTALL_DATA_DIR "/workspace"})
            fs::create_directories(dir.Path() / folder);
    }
    // Resolves symbolic links, so that the text comparisons in the tests do not depend on how the
    // temporary folder is reached.
    std::string Prefix() const { return fs::canonical(dir.Path()).string(); }
    TempDir dir;
};

TEST(Installation, IsToldFromEveryFolderOfModules) {
    FakeInstallation installed;
    for (const char* folder : {OMNIBURN_INSTALL_BIN_DIR, OMNIBURN_INSTALL_LIB_DIR, OMNIBURN_INSTALL_BOARDS_DIR,
                               OMNIBURN_INSTALL_PLUGINS_DIR}) {
        const SKVInstallation found = KVInstallationOf(installed.Prefix() + "/" + folder);
        EXPECT_EQ(found.prefix, installed.Prefix()) << folder;
    }
    // A slash at the end of the module's folder must not change the result.
    const SKVInstallation found = KVInstallationOf(installed.Prefix() + "/" OMNIBURN_INSTALL_BOARDS_DIR "/");
    EXPECT_EQ(found.BoardLibraries(), installed.Prefix() + "/" OMNIBURN_INSTALL_BOARDS_DIR);
    EXPECT_EQ(found.Plugins(), installed.Prefix() + "/" OMNIBURN_INSTALL_PLUGINS_DIR);
    EXPECT_EQ(found.Data(), installed.Prefix() + "/" OMNIBURN_INSTALL_DATA_DIR);
    // The temporary prefix is neither a "usr" folder nor under /opt, so its settings lie in its
    // own "etc".
    EXPECT_EQ(found.SystemSettings(), installed.Prefix() + "/etc/omniburn");
}

// The "share" folder alone is not enough; the data folder must exist at its place below the
// prefix. The last check turns this round: the installation is real, but the folder asked about is
// the data folder, which is not one that holds modules.
TEST(Installation, NeedsTheDataFolderBesideIt) {
    TempDir tree;
    fs::create_directories(tree.Path() / OMNIBURN_INSTALL_BIN_DIR);
    fs::create_directories(tree.Path() / "share");
    // A build tree keeps its programs in bin/ too, without share/omniburn.
    EXPECT_FALSE(KVInstallationOf(tree.File(OMNIBURN_INSTALL_BIN_DIR)).Installed());
    EXPECT_FALSE(KVInstallationOf(tree.File("tests")).Installed());
    EXPECT_FALSE(KVInstallationOf("").Installed());
    FakeInstallation installed;
    EXPECT_FALSE(KVInstallationOf(installed.Prefix() + "/" OMNIBURN_INSTALL_DATA_DIR).Installed());
}

// The XDG variables of one test, put back afterwards.
class UserFolders : public ::testing::Test {
protected:
    // Clears the variables so that the developer's own environment cannot affect the results, then
    // points HOME at a temporary folder. Each value is copied into the map before unsetenv, since
    // the pointer from getenv need not stay valid after that.
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            if (const char* value = std::getenv(name)) m_saved[name] = value;
            unsetenv(name);
        }
        setenv("HOME", home.Path().c_str(), 1);
    }
    void TearDown() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
            // A variable that was unset before is removed again, not set to an empty string.
            if (m_saved.count(name)) setenv(name, m_saved[name].c_str(), 1);
            else unsetenv(name);
        }
    }
    TempDir home;

private:
    std::map<std::string, std::string> m_saved;
};

TEST_F(UserFolders, FollowTheXdgRules) {
    const std::string h = home.Path().string();
    EXPECT_EQ(KVUserFolder(EKVUserFolder::Config), h + "/.config/omniburn");
    EXPECT_EQ(KVUserFolder(EKVUserFolder::Data), h + "/.local/share/omniburn");
    EXPECT_EQ(KVUserFolder(EKVUserFolder::State), h + "/.local/state/omniburn");
    setenv("XDG_STATE_HOME", "/var/tmp/state", 1);
    EXPECT_EQ(KVUserFolder(EKVUserFolder::State), "/var/tmp/state/omniburn");
    // Empty or relative values are no folder.
    for (const char* value : {"", "state", "./state"}) {
        // Each of these values must fall back to the folder under HOME, just as if the variable
        // were not set.
        setenv("XDG_STATE_HOME", value, 1);
        EXPECT_EQ(KVUserFolder(EKVUserFolder::State), h + "/.local/state/omniburn") << value;
    }
}

TEST_F(UserFolders, AreMadeForTheUserAlone) {
    // None of the three levels exists yet, so the parents must be made too.
    const std::string folder = home.File("a/b/omniburn");
    ASSERT_TRUE(KVMakeUserFolder(folder));
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type, which st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(KVMakeUserFolder(folder));  // already there
    home.Write("file", "x");
    // A regular file at the path is a failure, not something already there, and so is a regular
    // file where a parent folder is needed.
    EXPECT_FALSE(KVMakeUserFolder(home.File("file")));
    EXPECT_FALSE(KVMakeUserFolder(home.File("file/below")));
}

// Settings lookup: which file counts, and where its relative paths count from.
struct SLookupCase {
    const char* what;
    bool installed;
    std::vector<const char*> files;  // "named", "user", "system", "beside": which exist
    // Independent of the list of files: a row can set the variable to a file that does not exist.
    bool named;                      // the variable is set
    const char* found;               // which counts, or "none"
    const char* base;                // "file" (its own folder) or "state"
};

void PrintTo(const SLookupCase& c, std::ostream* out) { *out << c.what; }

// Takes the temporary HOME and the restored variables from UserFolders. That class is already a
// GoogleTest fixture, so only the parameter interface is added; TestWithParam would bring in a
// second Test base.
class SettingsLookup : public UserFolders, public ::testing::WithParamInterface<SLookupCase> {};

TEST_P(SettingsLookup, TakesTheFirstPlaceThatHasTheFile) {
    const SLookupCase& c = GetParam();
    FakeInstallation installed;
    TempDir portable, named;
    // A module inside the fake installation counts as installed, while one in a plain temporary
    // folder stands for a build tree.
    const std::string module =
        c.installed ? installed.Prefix() + "/" OMNIBURN_INSTALL_BOARDS_DIR : portable.Path().string();
    // Maps the short names used in the table to real paths. Only those listed in the row are then
    // created.
    std::map<std::string, std::string> places = {
        {"named", named.File("Mine.ini")},
        {"user", home.File(".config/omniburn/Test.ini")},
        {"system", installed.Prefix() + "/etc/omniburn/Test.ini"},
        {"beside", module + "/Test.ini"}};
    for (const char* file : c.files) {
        fs::create_directories(fs::path(places[file]).parent_path());
        std::ofstream(places[file]) << "[Main]\n";
    }
    if (c.named) setenv("KV_TEST_SETTINGS", places["named"].c_str(), 1);
    else unsetenv("KV_TEST_SETTINGS");
    const SKVSettingsFile settings = KVFindSettingsFile("Test.ini", "KV_TEST_SETTINGS", module);
    unsetenv("KV_TEST_SETTINGS");
    const std::string found = c.found;
    EXPECT_EQ(settings.exists, found != "none");
    EXPECT_EQ(settings.named, c.named);
    // Even when no file is found a path is returned: the one from the variable if it is set, else
    // the one beside the module.
    EXPECT_EQ(settings.path, found == "none" ? (c.named ? places["named"] : places["beside"]) : places[found]);
    // Files from the user's or the system's settings folder count relative paths from the state
    // folder. A named file, or one beside the module, counts them from its own folder.
    const std::string base = std::string(c.base) == "state" ? home.File(".local/state/omniburn")
                                                           : fs::path(settings.path).parent_path().string();
    EXPECT_EQ(settings.base, base);
    if (std::string(c.base) == "state") {
        // Nothing in this test creates the state folder, so the lookup must have made it.
        EXPECT_TRUE(fs::is_directory(base));
    }
}

// The rows fix the order: the variable, then for an installed module the user's file, the
// system's, and the one beside the module. A build tree skips the user's file even when it exists.
// A variable that names a missing file ends the search, so the file beside the module is not used
// in its place.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsLookup, ::testing::Values(
    SLookupCase{"a build tree reads beside the module", false, {"user", "beside"}, false, "beside", "file"},
    SLookupCase{"a build tree without a file", false, {"user"}, false, "none", "file"},
    SLookupCase{"installed: the user's first", true, {"user", "system", "beside"}, false, "user", "state"},
    SLookupCase{"installed: then the system's", true, {"system", "beside"}, false, "system", "state"},
    SLookupCase{"installed: then beside the module", true, {"beside"}, false, "beside", "file"},
    SLookupCase{"installed: none at all", true, {}, false, "none", "file"},
    SLookupCase{"the variable wins", true, {"named", "user", "system"}, true, "named", "file"},
    SLookupCase{"a named file that is missing", false, {"beside"}, true, "none", "file"}), CaseName());

}  // namespace
