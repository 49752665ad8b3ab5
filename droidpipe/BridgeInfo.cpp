/*
 * Fills a board description from fixed texts and the caller's serial, index and findings, and
 * returns the record KVNewBridgeInfo makes of it, which the caller must free.
 */
#include "droidpipe/BridgeInfo.h"

namespace droidpipe {

BRIDGEDEVICEINFO* NewBridgeInfo(const std::string& serial, int index, const std::string& found) {
    SKVBoardDescription board;
    board.boardName = "Virtual ADB Tunnel";
    board.libraryName = "Droidpipe";
    board.versionText = "1.0.0";
    board.devicePath = serial;
    board.description = found.empty() ? std::string(BOARD_DESCRIPTION) : std::string(BOARD_DESCRIPTION) + ", " + found;
    board.index = index;
    board.boardType = 1025;
    return KVNewBridgeInfo(board);
}

}  // namespace droidpipe
