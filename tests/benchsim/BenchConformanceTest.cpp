// The simulated bench passes the board conformance suite, reached through
// Hublane as the tool reaches it.
#include "tests/support/BoardConformance.h"

#include "tests/support/HublaneLibrary.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the shared board conformance suite on one simulated regmap256 board at address 0x50. The
// suite gets a pointer to the function that writes both settings files, sets the two environment
// variables and connects board 0 through Hublane.
std::shared_ptr<IKVBridgeBoard> ConnectBench() {
    // Static, so that the folder object outlives the call; a plain local would be destroyed on
    // return, while the board is still in use.
    static TempDir folder;
    folder.Write("Benchsim.ini", "[Main]\nBoardCount=1\n[Board0]\nChip=regmap256\nAddress=0x50\n");
    setenv("BENCHSIM_CONFIG", folder.File("Benchsim.ini").c_str(), 1);
    const std::string hublane = folder.Write(
        "Hublane.ini", "[Main]\nBoardLibraries=" + std::string(OMNIBURN_BIN_DIR) + "/libBenchsim.so\n");
    setenv("HUBLANE_CONFIG", hublane.c_str(), 1);
    return CHublaneLibrary::Get().ConnectShared(0);
}

INSTANTIATE_TEST_SUITE_P(Benchsim, BoardConformance,
                         ::testing::Values(SBoardUnderTest{"simulated bench",
                                                           &ConnectBench,
                                                           0x50,
                                                           0x51,
                                                           257,
                                                           {KV_EXT_GSOW_MODULE, KV_EXT_CUSTOMIZED_COMMAND_MODULE},
                                                           true}),
                         CaseName());

}  // namespace
