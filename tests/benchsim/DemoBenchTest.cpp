// The settings the build writes beside the libraries make the simulated
// bench board 0. Run on copies, so that the test keeps out of the build's
// own state files.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/HublaneLibrary.h"
#include "tests/support/TempDir.h"

namespace {

TEST(DemoBench, TheBuildsSettingsMakeTheSimulatedBenchBoardZero) {
    TempDir folder;
    const std::string bin = OMNIBURN_BIN_DIR;
    for (const char* name : {"Hublane.ini", "Benchsim.ini"})
        std::filesystem::copy_file(bin + "/" + name, folder.File(name));
    EXPECT_NE(TempDir::Read(folder.File("Hublane.ini")).find("BoardLibraries=libBenchsim.so;libDroidpipe.so"),
              std::string::npos);
    setenv("HUBLANE_CONFIG", folder.File("Hublane.ini").c_str(), 1);
    setenv("BENCHSIM_CONFIG", folder.File("Benchsim.ini").c_str(), 1);

    CHublaneLibrary& hublane = CHublaneLibrary::Get();
    IKVBridgeBoard* board = hublane.Connect(0);
    ASSERT_NE(board, nullptr);
    const BRIDGEDEVICEINFO* info = board->GetBridgeboardInfo();
    EXPECT_STREQ(info->boardName, "Simulated Bench");
    EXPECT_EQ(std::string(info->devicePath).rfind(folder.Path().string(), 0), 0u) << info->devicePath;
    EXPECT_NE(std::string(info->description).find("chip "), std::string::npos) << info->description;
    EXPECT_NE(board->GetI2CModule(), nullptr);
    hublane.Disconnect(board);
    EXPECT_TRUE(std::filesystem::exists(folder.File("benchsim-state/board0.state")));
}

}  // namespace
