// What each library's sources can include, compiled with the include
// folders the build gives that library: a plug-in sees the contracts, the
// frame and the plug-ins' share of the common code; the core library and
// the board libraries the contracts and the common code, the adb protocol
// only Droidpipe; none of them the host's code. A header outside a view
// must not be found, not merely be unused.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ProcessRun.h"
#include "tests/support/TempDir.h"

namespace {

enum Kind : unsigned { PLUGIN = 1, CORE_LIBRARY = 2, BOARD = 4, DROIDPIPE = 8, ALL = 15 };

struct Library {
    const char* target;
    Kind kind;
};

const Library kLibraries[] = {
    {"fusemill_algorithm", PLUGIN}, {"livemend_algorithm", PLUGIN}, {"mtpwright_algorithm", PLUGIN},
    {"Hublane", CORE_LIBRARY},      {"benchsim_core", BOARD},       {"i2cdev_core", BOARD},
    {"droidpipe_objects", DROIDPIPE},
};

struct Case {
    const char* what;
    const char* header;
    unsigned seenBy;
};

const Case kCases[] = {
    {"the plug-in contract as vendors spell it", "shared/KVMemProgram.h", ALL},
    {"the board contract", "shared/KVBridgeBoard.h", ALL},
    {"the frame", "plugins/frame/PluginFrame.h", PLUGIN},
    {"the profile reader", "shared/common/PrivateProfile.h", ALL},
    {"the private-profile functions", "shared/common/IniFile.h", ALL},
    {"text conversion", "shared/common/TextConvert.h", ALL},
    {"the CRC-32", "shared/common/Crc32.h", ALL},
    {"atomic files", "shared/common/AtomicFile.h", ALL & ~PLUGIN},
    {"atomic files by the old spelling", "shared/AtomicFile.h", 0},
    {"library loading", "shared/common/DynamicLibrary.h", ALL & ~PLUGIN},
    {"the settings lookup", "shared/common/SettingsLookup.h", ALL & ~PLUGIN},
    {"the frame's sleep", "shared/common/MonotonicSleep.h", ALL & ~PLUGIN},
    {"the adb server protocol", "shared/common/AdbServer.h", DROIDPIPE},
    {"the host's core", "omniburn/core/image/ProgramFile.h", 0},
    {"the core library's code", "hublane/BoardLibrary.h", CORE_LIBRARY},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.header; }
void PrintTo(const Library& l, std::ostream* os) { *os << l.target; }

// The include folders of a target, one a line, as the build wrote them.
std::vector<std::string> IncludeFlags(const std::string& target) {
    std::ifstream in(OMNIBURN_LIBRARY_VIEWS_DIR "/" + target + ".includes");
    std::vector<std::string> flags;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) flags.push_back("-I" + line);
    return flags;
}

class LibraryView : public ::testing::TestWithParam<std::tuple<Library, Case>> {};

TEST_P(LibraryView, SeesWhatItsLayerMayUse) {
    const auto& [library, c] = GetParam();
    const std::vector<std::string> includes = IncludeFlags(library.target);
    ASSERT_FALSE(includes.empty()) << "no include folders written for " << library.target;
    TempDir dir;
    const std::string source = dir.Write("Probe.cpp", std::string("#include \"") + c.header + "\"\n");
    std::vector<std::string> args = {OMNIBURN_CXX_COMPILER, "-std=c++20", "-fPIC", "-fsyntax-only"};
    args.insert(args.end(), includes.begin(), includes.end());
    args.push_back(source);
    const ProcessRun run = RunProcess(args, {}, dir.File("out"), dir.File("err"));
    const std::string err = TempDir::Read(dir.File("err"));
    if (c.seenBy & library.kind) {
        EXPECT_EQ(run.status, 0) << err;
    } else {
        EXPECT_NE(run.status, 0);
        EXPECT_NE(err.find(std::string(c.header) + ": No such file or directory"), std::string::npos) << err;
    }
}

std::string Name(const ::testing::TestParamInfo<LibraryView::ParamType>& info) {
    std::string name = std::string(std::get<0>(info.param).target) + "_";
    for (const char* p = std::get<1>(info.param).what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Headers, LibraryView,
                         ::testing::Combine(::testing::ValuesIn(kLibraries), ::testing::ValuesIn(kCases)), Name);

}  // namespace
