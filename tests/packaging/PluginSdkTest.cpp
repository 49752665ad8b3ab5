// The installed plug-in SDK: a plug-in built outside this tree, once with
// find_package(Omniburn) and once with pkg-config, loaded by the installed
// host and driving the simulated bench's register-map chip (board 3, 0x50).
// Both build the sample as the SDK installs it, beside its how-to.
#include <filesystem>
#include <set>

#include "tests/packaging/Exports.h"
#include "tests/packaging/InstalledTree.h"

namespace fs = std::filesystem;

namespace {

class PluginSdk : public InstalledTree {
protected:
    std::string Sample() const { return prefix + "/share/doc/omniburn-dev/sdk-plugin"; }

    // A workspace with one product on the plug-in at `library`.
    std::string Workspace(const std::string& library, const std::string& detectId) {
        const std::string workspace = dir.File("workspace");
        fs::create_directories(workspace + "/ProductList");
        fs::copy_file(library, workspace + "/libSdkSample.so", fs::copy_options::overwrite_existing);
        dir.Write("workspace/ProductList/SDK Sample.ini",
                  "[ProgramAlgorithm]\nLibrary=libSdkSample.so\n[Config]\nDetectID=" + detectId +
                      "\n[Sample]\nSlave=0x50\nIdLength=4\n");
        return workspace;
    }

    // The chip's first registers, written through the installed CLI.
    void WriteRegisters() {
        const RunResult write = Cli({"--board", "3", "reg-write", "0x50", "0x00", "0x12", "0x34", "0xab", "0xcd"});
        ASSERT_EQ(write.status, 0) << write.err;
    }

    // The plug-in loads, reads the ID through the board, passes the product's
    // ID check, and its read module is down-cast by the host.
    void ExpectThePluginWorks(const std::string& library) {
        ASSERT_TRUE(fs::is_regular_file(library));
        WriteRegisters();
        const std::string workspace = Workspace(library, "1234ABCD");
        const RunResult id = Cli({"-w", workspace, "--board", "3", "read-id", "-p", "SDK Sample"});
        EXPECT_EQ(id.status, 0) << id.err;
        EXPECT_EQ(id.out, "Read ID successfully\n1234ABCD\n") << id.err;

        const RunResult read = Cli({"-w", workspace, "--board", "3", "read", "-p", "SDK Sample"});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_NE(read.out.find("0x00000000  12 34 AB CD 00"), std::string::npos) << read.out;
        EXPECT_NE(read.out.find("Read successfully"), std::string::npos) << read.out;

        // The frame's product check runs in the plug-in: another chip is refused.
        const std::string other = Workspace(library, "4631A1");
        const RunResult mismatch = Cli({"-w", other, "--board", "3", "read-id", "-p", "SDK Sample"});
        EXPECT_NE(mismatch.status, 0);
        EXPECT_NE(mismatch.out.find("KV_MP_ID_MISMATCH"), std::string::npos) << mismatch.out;
    }

    // The plug-in exports its two entry points and no class of the frame.
    void ExpectOnlyTheContractExported(const std::string& library) {
        const std::vector<std::string> wrong = ExportsBeyondContract(library, {"CreateMemoryProgram", "ReleaseMemProgram"});
        std::string listed;
        for (const std::string& symbol : wrong) listed += "  " + symbol + "\n";
        EXPECT_TRUE(wrong.empty()) << listed;
    }
};

TEST_F(PluginSdk, FindPackageBuildsAPluginTheHostLoads) {
    const std::string build = dir.File("sdk-build");
    Environment env = InheritedEnvironment();
    const RunResult configure = RunProgram({CMAKE_COMMAND, "-S", Sample(), "-B",
                                            build, "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix},
                                           env);
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    const RunResult compile = RunProgram({CMAKE_COMMAND, "--build", build}, env);
    ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
    ExpectThePluginWorks(build + "/libSdkSample.so");
    ExpectOnlyTheContractExported(build + "/libSdkSample.so");
}

TEST_F(PluginSdk, PkgConfigBuildsTheSamePlugin) {
    Environment env = InheritedEnvironment();
    env["PKG_CONFIG_PATH"] = prefix + "/lib/pkgconfig";
    const RunResult flags = RunProgram({"pkg-config", "--cflags", "--libs", "omniburn-plugin"}, env);
    ASSERT_EQ(flags.status, 0) << flags.err;
    // The file finds the installation from its own place (${pcfiledir}).
    const std::string include = flags.out.substr(2, flags.out.find(' ') - 2);
    EXPECT_EQ(fs::weakly_canonical(include), fs::path(prefix + "/include/omniburn")) << flags.out;

    const std::string library = dir.File("libSdkSample.so");
    const std::string command = "c++ -std=c++20 -shared -fPIC -fvisibility=hidden -fvisibility-inlines-hidden "
                                "-Wl,--no-undefined -Wl,--version-script=$(pkg-config --variable=version_script omniburn-plugin) "
                                "-DOMNIBURN_FILE_VERSION='\"1.2.3.4\"' -o '" + library + "' '"
                                + Sample() + "/SdkSample.cpp' "
                                "$(pkg-config --cflags --libs omniburn-plugin)";
    const RunResult compile = RunProgram({"/bin/sh", "-c", command}, env);
    ASSERT_EQ(compile.status, 0) << compile.out << compile.err;
    ExpectThePluginWorks(library);
    ExpectOnlyTheContractExported(library);
}

// The SDK's headers are the contracts, the frame and the plug-ins' share of
// the common code, as the plug-ins of this tree see them: nothing of the host's.
TEST_F(PluginSdk, InstallsTheContractsAndTheFrameOnly) {
    std::set<std::string> expected;
    const auto add = [&expected](const std::string& folder, const std::string& spelling) {
        for (const auto& entry : fs::directory_iterator(OMNIBURN_SOURCE_DIR "/" + folder))
            if (entry.path().extension() == ".h") expected.insert(spelling + "/" + entry.path().filename().string());
    };
    add("shared/contracts", "shared");
    add("plugins/frame", "plugins/frame");
    for (const char* header : {"Crc32.h", "IniFile.h", "PrivateProfile.h", "TextConvert.h"})
        expected.insert(std::string("shared/common/") + header);
    std::set<std::string> installed;
    const fs::path include = prefix + "/include/omniburn";
    for (const auto& entry : fs::recursive_directory_iterator(include))
        if (entry.is_regular_file()) installed.insert(fs::relative(entry.path(), include).string());
    EXPECT_EQ(installed, expected);

    std::set<std::string> archives;
    for (const auto& entry : fs::directory_iterator(prefix + "/lib"))
        if (entry.path().extension() == ".a") archives.insert(entry.path().filename().string());
    EXPECT_EQ(archives, (std::set<std::string>{"libomniburn-pfread.a", "libomniburn-plugin-common.a",
                                                "libomniburn-plugin-frame.a"}));
}

// A vendor's plug-in that reaches for host code does not compile against the SDK.
TEST_F(PluginSdk, HostCodeIsNotThere) {
    Environment env = InheritedEnvironment();
    env["PKG_CONFIG_PATH"] = prefix + "/lib/pkgconfig";
    for (const char* header : {"shared/common/AtomicFile.h", "shared/AtomicFile.h", "shared/common/DynamicLibrary.h"}) {
        const std::string source = dir.Write("Probe.cpp", std::string("#include \"") + header + "\"\n");
        const RunResult compile = RunProgram(
            {"/bin/sh", "-c", "c++ -std=c++20 -fPIC -fsyntax-only '" + source + "' $(pkg-config --cflags omniburn-plugin)"},
            env);
        EXPECT_NE(compile.status, 0) << header;
        EXPECT_NE(compile.err.find(std::string(header) + ": No such file or directory"), std::string::npos)
            << compile.err;
    }
}

}  // namespace
