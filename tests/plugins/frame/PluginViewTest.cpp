// What a plug-in's source can include, compiled with the include folders the
// build gives each plug-in of this tree: the contracts, the frame and the
// plug-ins' share of the common code, and nothing of the host's. A header
// outside that view must not be found, not merely be unused.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ProcessRun.h"
#include "tests/support/TempDir.h"

namespace {

struct Case {
    const char* what;
    const char* header;
    bool seen;
};

const Case kCases[] = {
    {"the plug-in contract as vendors spell it", "shared/KVMemProgram.h", true},
    {"the board contract", "shared/KVBridgeBoard.h", true},
    {"the frame", "plugins/frame/PluginFrame.h", true},
    {"the profile reader", "shared/common/PrivateProfile.h", true},
    {"the private-profile functions", "shared/common/IniFile.h", true},
    {"text conversion", "shared/common/TextConvert.h", true},
    {"the CRC-32", "shared/common/Crc32.h", true},
    {"atomic files", "shared/common/AtomicFile.h", false},
    {"atomic files by the old spelling", "shared/AtomicFile.h", false},
    {"the adb server protocol", "shared/common/AdbServer.h", false},
    {"library loading", "shared/common/DynamicLibrary.h", false},
    {"the settings lookup", "shared/common/SettingsLookup.h", false},
    {"the frame's sleep", "shared/common/MonotonicSleep.h", false},
    {"the host's core", "omniburn/core/image/ProgramFile.h", false},
    {"the core library's code", "hublane/BoardLibrary.h", false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.header; }

const char* const kPlugins[] = {"fusemill", "livemend", "mtpwright"};

// The include folders of a plug-in's target, one a line, as the build wrote them.
std::vector<std::string> IncludeFlags(const std::string& plugin) {
    std::ifstream in(OMNIBURN_PLUGIN_VIEWS_DIR "/" + plugin + ".includes");
    std::vector<std::string> flags;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) flags.push_back("-I" + line);
    return flags;
}

class PluginView : public ::testing::TestWithParam<std::tuple<const char*, Case>> {};

TEST_P(PluginView, SeesTheContractsAndTheFrameOnly) {
    const auto& [plugin, c] = GetParam();
    const std::vector<std::string> includes = IncludeFlags(plugin);
    ASSERT_FALSE(includes.empty()) << "no include folders written for " << plugin;
    TempDir dir;
    const std::string source = dir.Write("Probe.cpp", std::string("#include \"") + c.header + "\"\n");
    std::vector<std::string> args = {OMNIBURN_CXX_COMPILER, "-std=c++20", "-fPIC", "-fsyntax-only"};
    args.insert(args.end(), includes.begin(), includes.end());
    args.push_back(source);
    const ProcessRun run = RunProcess(args, {}, dir.File("out"), dir.File("err"));
    const std::string err = TempDir::Read(dir.File("err"));
    if (c.seen) {
        EXPECT_EQ(run.status, 0) << err;
    } else {
        EXPECT_NE(run.status, 0);
        EXPECT_NE(err.find(std::string(c.header) + ": No such file or directory"), std::string::npos) << err;
    }
}

std::string Name(const ::testing::TestParamInfo<PluginView::ParamType>& info) {
    std::string name = std::string(std::get<0>(info.param)) + "_";
    for (const char* p = std::get<1>(info.param).what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Headers, PluginView, ::testing::Combine(::testing::ValuesIn(kPlugins), ::testing::ValuesIn(kCases)),
                         Name);

}  // namespace
