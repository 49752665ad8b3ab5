// Each plug-in and board library exports exactly its contract: the C entry
// points its host binds by name and the type information of the contract's
// interfaces, nothing of the code it is built on, and of its own classes
// only Droidpipe's board classes, which callers may link against.
#include <gtest/gtest.h>

#include "tests/packaging/Exports.h"
#include "tests/support/CaseName.h"

namespace {

const std::vector<std::string> kPluginEntryPoints = {"CreateMemoryProgram", "ReleaseMemProgram"};
const std::vector<std::string> kNoOptional;
// shared/KVBoardLibrary.h: seven exports and the optional eighth and ninth.
const std::vector<std::string> kBoardEntryPoints = {"GetBoardCount", "GetBridgeInfo", "ReleaseBridgeInfo",
                                                    "ConnectBridgeBoard", "DisconnectBridgeBoard",
                                                    "GetBridgeboardDllVer", "GetPrivateSymbol"};
const std::vector<std::string> kBoardOptional = {"GetLastBridgeError", "GetListingProblems"};
// Droidpipe's board classes sit on the board frame, whose inline entry
// points call its guard: a program that links the classes needs it too,
// and the type information of the frame bases.
std::vector<std::string> DroidpipeOptional() {
    std::vector<std::string> names = {"GetLastBridgeError", "GetListingProblems", "_ZN13CKVEntryGuard6FailedEPKc"};
    for (const std::string base :
         {"CKVEntryGuard", "CKVBoardFrame", "CKVI2CModuleFrame", "CKVAdbCtrlModuleFrame", "CKVRegmapModuleFrame"})
        for (const char* kind : {"_ZTI", "_ZTS"}) names.push_back(kind + std::to_string(base.size()) + base);
    return names;
}
const std::vector<std::string> kDroidpipeOptional = DroidpipeOptional();
const std::vector<SExportedClass> kNoClasses;
const std::vector<SExportedClass> kDroidpipeClasses = {{"droidpipe", "CADBBoard"},
                                                       {"droidpipe", "CADBModule"},
                                                       {"droidpipe", "CADBI2CModule"},
                                                       {"droidpipe", "CADBExtModule"},
                                                       {"droidpipe", "CRegmapModule"}};

struct SLibraryCase {
    const char* what;
    const char* path;  // in the build tree
    const std::vector<std::string>* entryPoints;
    const std::vector<std::string>* optional;
    const std::vector<SExportedClass>* classes;
};

void PrintTo(const SLibraryCase& c, std::ostream* out) { *out << c.what; }

class LibraryExports : public ::testing::TestWithParam<SLibraryCase> {};

TEST_P(LibraryExports, AreTheContractOnly) {
    const SLibraryCase& c = GetParam();
    const std::vector<std::string> wrong = ExportsBeyondContract(c.path, *c.entryPoints, *c.optional, *c.classes);
    std::string listed;
    for (const std::string& symbol : wrong) listed += "  " + symbol + "\n";
    EXPECT_TRUE(wrong.empty()) << c.path << " exports beyond its contract:\n" << listed;
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryExports, ::testing::Values(
    SLibraryCase{"Fusemill", OMNIBURN_BIN_DIR "/workspace/libFusemill.so", &kPluginEntryPoints, &kNoOptional,
                 &kNoClasses},
    SLibraryCase{"Livemend", OMNIBURN_BIN_DIR "/workspace/libLivemend.so", &kPluginEntryPoints, &kNoOptional,
                 &kNoClasses},
    SLibraryCase{"Mtpwright", OMNIBURN_BIN_DIR "/workspace/libMtpwright.so", &kPluginEntryPoints, &kNoOptional,
                 &kNoClasses},
    SLibraryCase{"Benchsim", OMNIBURN_BIN_DIR "/libBenchsim.so", &kBoardEntryPoints, &kBoardOptional, &kNoClasses},
    SLibraryCase{"Droidpipe", OMNIBURN_BIN_DIR "/libDroidpipe.so", &kBoardEntryPoints, &kDroidpipeOptional,
                 &kDroidpipeClasses},
    SLibraryCase{"I2cdev", OMNIBURN_BIN_DIR "/libI2cdev.so", &kBoardEntryPoints, &kBoardOptional, &kNoClasses}),
    CaseName());

// A board library links nothing of ours: Hublane loads it, not the other way round.
TEST(LibraryLinks, BoardLibrariesNeedNoLibraryOfOurs) {
    for (const char* library :
         {OMNIBURN_BIN_DIR "/libBenchsim.so", OMNIBURN_BIN_DIR "/libDroidpipe.so", OMNIBURN_BIN_DIR "/libI2cdev.so"}) {
        const RunResult dynamic = RunProgram({"readelf", "-d", library}, InheritedEnvironment());
        ASSERT_EQ(dynamic.status, 0) << dynamic.err;
        EXPECT_EQ(dynamic.out.find("libHublane"), std::string::npos) << library;
        EXPECT_EQ(dynamic.out.find("libPagewell"), std::string::npos) << library;
    }
}

// The check itself finds what it is for: the test plug-in, built without
// hidden visibility, shows its classes.
TEST(LibraryExportsCheck, FindsALibraryThatExportsItsClasses) {
    const std::vector<std::string> wrong =
        ExportsBeyondContract(OMNIBURN_TEST_BIN_DIR "/fixtures/libTestPlugin.so", kPluginEntryPoints);
    EXPECT_FALSE(wrong.empty());
    const std::vector<std::string> missing =
        ExportsBeyondContract(OMNIBURN_TEST_BIN_DIR "/fixtures/libNotAPlugin.so", kPluginEntryPoints);
    EXPECT_NE(std::find(missing.begin(), missing.end(), "missing CreateMemoryProgram"), missing.end());
}

TEST(LibraryExportsCheck, KnowsTheContractInterfaces) {
    const std::set<std::string> interfaces = ContractInterfaces();
    for (const char* name : {"IKVMemProgram", "IKVMemReadModule", "IKVBridgeBoard", "IKVI2CModule", "IKVRegMappingPage"})
        EXPECT_TRUE(interfaces.count(name)) << name;
}

}  // namespace
