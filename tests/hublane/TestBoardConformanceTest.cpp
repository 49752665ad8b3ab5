// The test board library passes the board conformance suite through Hublane.
#include "tests/support/BoardConformance.h"

#include "tests/hublane/HublaneTestSupport.h"

namespace {

std::shared_ptr<IKVBridgeBoard> ConnectTestBoard() {
    // Static, so the folder and its settings file outlive this call: the suite may connect again,
    // and Hublane finds the file through the environment variable set here.
    static TempDir folder;
    const std::string file = folder.Write(
        "Hublane.ini", "[Main]\nBoardLibraries=" + std::string(OMNIBURN_TEST_BIN_DIR) + "/fixtures/libTestBoardsB.so\n");
    setenv("HUBLANE_CONFIG", file.c_str(), 1);
    // The list holds a single library, so board 0 is that library's first board.
    return CHublaneLibrary::Get().ConnectShared(0);
}

INSTANTIATE_TEST_SUITE_P(TestBoards, BoardConformance,
                         ::testing::Values(SBoardUnderTest{"test board library", &ConnectTestBoard, 0x48, 0x49, 257,
                                                           {}, true, 0, KV_BB_FUNCTION_UNAVAILABLE}),
                         CaseName());

}  // namespace
