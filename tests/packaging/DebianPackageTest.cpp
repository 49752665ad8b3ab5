// make package: the two Debian packages CPack makes of this build, unpacked
// into a scratch root with dpkg-deb -x as dpkg would lay them out, and the
// programs run from there. (Programming through a plug-in needs the package
// installed, since products name their plug-ins under /usr/lib/omniburn:
// InstallTest.cpp programs from an installation made with cmake --install.)
#include <filesystem>

#include "tests/packaging/InstalledTree.h"

namespace fs = std::filesystem;

namespace {

class DebianPackages : public ::testing::Test {
protected:
    void SetUp() override {
        const RunResult pack = RunProgram(
            {CPACK_COMMAND, "--config", OMNIBURN_BUILD_DIR "/CPackConfig.cmake", "-B", dir.File("packages")},
            InheritedEnvironment());
        ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
        runtime = dir.File("packages/omniburn_" OMNIBURN_VERSION "_amd64.deb");
        dev = dir.File("packages/omniburn-dev_" OMNIBURN_VERSION "_amd64.deb");
        ASSERT_TRUE(fs::is_regular_file(runtime)) << pack.out;
        ASSERT_TRUE(fs::is_regular_file(dev)) << pack.out;
    }

    std::string Field(const std::string& package, const std::string& field) {
        const RunResult r = RunProgram({"dpkg-deb", "-f", package, field}, InheritedEnvironment());
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    TempDir dir;
    std::string runtime, dev;
};

TEST_F(DebianPackages, DeclareWhatTheyNeed) {
    EXPECT_EQ(Field(runtime, "Package"), "omniburn\n");
    EXPECT_EQ(Field(dev, "Package"), "omniburn-dev\n");
    // Dependencies found by dpkg-shlibdeps from what the programs link
    // (Crypto++ is linked in from its archive: omniburn/core/CMakeLists.txt),
    // and libpq, which the records' server code opens when a server is named.
    const std::string depends = Field(runtime, "Depends");
    for (const char* package : {"libqt6widgets6", "libsqlite3-0", "libudev1", "libc6", "libpq5"})
        EXPECT_NE(depends.find(package), std::string::npos) << depends;
    EXPECT_EQ(Field(dev, "Depends"), "omniburn (= " OMNIBURN_VERSION "), qt6-base-dev\n");
    // What makes the man pages, the completion and a plug-in's build work on a minimal system.
    EXPECT_EQ(Field(runtime, "Recommends"), "adb, man-db, bash-completion\n");
    EXPECT_EQ(Field(dev, "Recommends"), "g++ | c++-compiler, cmake, pkg-config\n");
    // The settings are configuration files dpkg keeps a user's changes of.
    const std::string control = dir.File("control");
    ASSERT_EQ(RunProgram({"dpkg-deb", "-e", runtime, control}, InheritedEnvironment()).status, 0);
    EXPECT_EQ(TempDir::Read(control + "/conffiles"),
              "/etc/omniburn/Hublane.ini\n/etc/omniburn/Benchsim.ini\n/etc/omniburn/Droidpipe.ini\n"
              "/etc/omniburn/I2cdev.ini\n");
}

TEST_F(DebianPackages, UnpackedTheyRunFromTheirRoot) {
    const std::string root = dir.File("root");
    for (const std::string& package : {runtime, dev}) {
        const RunResult unpack = RunProgram({"dpkg-deb", "-x", package, root}, InheritedEnvironment());
        ASSERT_EQ(unpack.status, 0) << unpack.err;
    }
    for (const char* file : {"/etc/omniburn/Benchsim.ini", "/usr/bin/Omniburn", "/usr/lib/libHublane.so.1",
                             "/usr/lib/omniburn/boards/libBenchsim.so", "/usr/lib/omniburn/plugins/libFusemill.so",
                             "/usr/share/applications/omniburn.desktop", "/usr/share/man/man1/omniburn-cli.1.gz"})
        EXPECT_TRUE(fs::exists(root + file)) << file;
    const RunResult listing = RunProgram({"dpkg-deb", "-c", runtime}, InheritedEnvironment());
    // Each package's copyright file, and the SDK's how-to with the sample it names.
    for (const char* package : {"omniburn", "omniburn-dev"}) {
        const std::string copyright = TempDir::Read(root + "/usr/share/doc/" + package + "/copyright");
        EXPECT_NE(copyright.find("\nLicense: Apache-2.0\n"), std::string::npos) << package;
    }
    const std::string howTo = TempDir::Read(root + "/usr/share/doc/omniburn-dev/README.md");
    EXPECT_NE(howTo.find("find_package(Omniburn"), std::string::npos);
    for (const char* file : {"CMakeLists.txt", "SdkSample.cpp"})
        EXPECT_TRUE(fs::is_regular_file(root + "/usr/share/doc/omniburn-dev/sdk-plugin/" + file)) << file;
    EXPECT_EQ(listing.out.find("./usr/share/doc/omniburn-dev/"), std::string::npos) << "the SDK's documents in the SDK only";
    // The shared libraries' development names come with the SDK only.
    EXPECT_TRUE(fs::is_symlink(root + "/usr/lib/libHublane.so"));
    EXPECT_EQ(listing.out.find("./usr/lib/libHublane.so "), std::string::npos);
    EXPECT_EQ(listing.out.find("./usr/include/"), std::string::npos);

    const std::string home = dir.File("home");
    fs::create_directories(home);
    const Environment env = {
        {"PATH", root + "/usr/bin:/usr/bin:/bin"}, {"HOME", home}, {"ADB_SERVER_SOCKET", kNoAdbServer}};
    EXPECT_EQ(RunProgram({"omniburn-cli", "products"}, env, home).out,
              ProductsIn(root + "/usr/share/omniburn/workspace/ProductList"));
    // The products name their plug-ins where the package puts them.
    EXPECT_NE(TempDir::Read(home + "/.local/share/omniburn/workspace/ProductList/AC912x OTP.ini")
                  .find("Library=/usr/lib/omniburn/plugins/libFusemill.so"),
              std::string::npos);
    // The root's board libraries and settings: the bench's register map on board 3.
    const RunResult write = RunProgram({"omniburn-cli", "--board", "3", "reg-write", "0x50", "0x10", "0x5a"}, env, home);
    EXPECT_EQ(write.status, 0) << write.err;
    const RunResult read = RunProgram({"omniburn-cli", "--board", "3", "reg-read", "0x50", "0x10"}, env, home);
    EXPECT_EQ(read.out, "0x5a\n") << read.err;
    EXPECT_TRUE(fs::is_regular_file(home + "/.local/state/omniburn/benchsim-state/board3.state"));
}

}  // namespace
