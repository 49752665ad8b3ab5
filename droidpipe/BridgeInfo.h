#pragma once
// The BRIDGEDEVICEINFO record of an Android device: Korvane's "Virtual ADB
// Tunnel" of this library, whose device path is the device's adb serial,
// made by the board frame's builder and freed with KVFreeBridgeInfo.

#include <string>

#include "boardframe/BridgeInfo.h"

namespace droidpipe {

BRIDGEDEVICEINFO* NewBridgeInfo(const std::string& serial, int index);

}  // namespace droidpipe
