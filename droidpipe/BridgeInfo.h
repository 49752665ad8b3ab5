#pragma once
// The BRIDGEDEVICEINFO record of an Android device: Korvane's "Virtual ADB
// Tunnel" of this library, whose device path is the device's adb serial.
// Each text is a heap block of its own, freed with the record.

#include <string>

#include "shared/KVBridgeBoard.h"

namespace droidpipe {

BRIDGEDEVICEINFO* NewBridgeInfo(const std::string& serial, int index);
void FreeBridgeInfo(BRIDGEDEVICEINFO* info);

}  // namespace droidpipe
