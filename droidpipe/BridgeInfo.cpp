#include "droidpipe/BridgeInfo.h"

#include <cstdlib>
#include <cstring>

namespace droidpipe {

namespace {

char* Copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

BRIDGEDEVICEINFO* NewBridgeInfo(const std::string& serial, int index, const std::string& found) {
    auto* info = static_cast<BRIDGEDEVICEINFO*>(std::calloc(1, sizeof(BRIDGEDEVICEINFO)));
    if (!info) return nullptr;
    info->vendor = Copy("Korvane Technology Corporation");
    info->boardName = Copy("Virtual ADB Tunnel");
    info->libraryName = Copy("Droidpipe");
    info->reserved = Copy("");
    info->versionText = Copy("1.0.0");
    info->devicePath = Copy(serial);
    info->description = Copy(found.empty() ? std::string(BOARD_DESCRIPTION) : std::string(BOARD_DESCRIPTION) + ", " + found);
    info->index = index;
    info->boardType = 1025;
    info->flag = 1;
    for (char* text : KVBridgeInfoTexts(*info)) {
        if (!text) {
            FreeBridgeInfo(info);
            return nullptr;
        }
    }
    return info;
}

void FreeBridgeInfo(BRIDGEDEVICEINFO* info) {
    if (!info) return;
    for (char* text : KVBridgeInfoTexts(*info))
        std::free(text);
    std::free(info);
}

}  // namespace droidpipe
