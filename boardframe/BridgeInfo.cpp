/*
 * Builds the board record from plain C heap blocks and takes it apart again, so that a half-filled
 * record and a finished one go through the same release.
 */
#include "boardframe/BridgeInfo.h"

#include <cstdlib>
#include <cstring>

namespace {

char* Copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    // The terminator is copied too, so an empty text still gets a one-byte block; null from here
    // means only that memory ran out.
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

BRIDGEDEVICEINFO* KVNewBridgeInfo(const SKVBoardDescription& board) {
    auto* info = static_cast<BRIDGEDEVICEINFO*>(std::calloc(1, sizeof(BRIDGEDEVICEINFO)));
    if (!info) return nullptr;
    info->vendor = Copy("Korvane Technology Corporation");
    info->boardName = Copy(board.boardName);
    info->libraryName = Copy(board.libraryName);
    info->reserved = Copy("");
    info->versionText = Copy(board.versionText);
    info->devicePath = Copy(board.devicePath);
    info->description = Copy(board.description);
    info->index = board.index;
    info->boardType = board.boardType;
    info->flag = 1 | (board.simulated ? KV_BOARD_FLAG_SIMULATED : 0u);
    // Every text was tried before this check; the release copes with the null ones, as free
    // ignores null.
    for (const char* text : KVBridgeInfoTexts(*info)) {
        if (!text) {
            KVFreeBridgeInfo(info);
            return nullptr;
        }
    }
    return info;
}

void KVFreeBridgeInfo(BRIDGEDEVICEINFO* info) {
    if (!info) return;
    for (char* text : KVBridgeInfoTexts(*info)) std::free(text);
    std::free(info);
}
