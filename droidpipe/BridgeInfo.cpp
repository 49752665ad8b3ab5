#include "droidpipe/BridgeInfo.h"

namespace droidpipe {

BRIDGEDEVICEINFO* NewBridgeInfo(const std::string& serial, int index) {
    SKVBoardDescription board;
    board.boardName = "Virtual ADB Tunnel";
    board.libraryName = "Droidpipe";
    board.versionText = "1.0.0";
    board.devicePath = serial;
    board.description = "Korvane Virtual ADB Tunnel";
    board.index = index;
    board.boardType = 1025;
    return KVNewBridgeInfo(board);
}

}  // namespace droidpipe
