// One builder for every board library's BRIDGEDEVICEINFO: the board's
// texts, each a heap block of its own, and what every board stores alike.
#include "boardframe/BridgeInfo.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The vendor text and the flag are not in the description, so the builder supplies them itself.
TEST(BridgeInfo, HoldsTheBoardsTextsAndWhatEveryBoardStores) {
    SKVBoardDescription board;
    board.boardName = "Simulated Bench";
    board.libraryName = "Benchsim";
    board.versionText = "1.0.0";
    board.devicePath = "/tmp/board0.device";
    board.description = "Korvane Simulated Bench, chip 912x";
    board.index = 3;
    board.boardType = 1026;
    BRIDGEDEVICEINFO* info = KVNewBridgeInfo(board);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->vendor, "Korvane Technology Corporation");
    EXPECT_STREQ(info->boardName, "Simulated Bench");
    EXPECT_STREQ(info->libraryName, "Benchsim");
    EXPECT_STREQ(info->reserved, "");
    EXPECT_STREQ(info->versionText, "1.0.0");
    EXPECT_STREQ(info->devicePath, "/tmp/board0.device");
    EXPECT_STREQ(info->description, "Korvane Simulated Bench, chip 912x");
    EXPECT_EQ(info->index, 3);
    EXPECT_EQ(info->boardType, 1026u);
    EXPECT_EQ(info->flag, 1u);
    // The OR is 0 only when all four fields are 0.
    EXPECT_EQ(info->reserved1 | info->reserved2 | info->reserved3 | info->reserved4, 0u);
    const std::array<char*, 7> texts = KVBridgeInfoTexts(*info);
    // The set merges equal pointers, so seven entries mean seven separate blocks, the empty
    // reserved text included. A shared block would be freed twice.
    EXPECT_EQ(std::set<char*>(texts.begin(), texts.end()).size(), 7u) << "each text a block of its own";
    // The caller owns the structure and its texts and gives them back with this one call, which
    // also accepts null.
    KVFreeBridgeInfo(info);
    KVFreeBridgeInfo(nullptr);
}

}  // namespace
