#pragma once
// The BRIDGEDEVICEINFO record of an Android device: Korvane's "Virtual ADB
// Tunnel" of this library, whose device path is the device's adb serial
// and whose description says what the listing found of it ("Korvane
// Virtual ADB Tunnel, Korvane KV Virtual Phone - KVA0000001 (WIFI,
// 127.0.0.1)", "..., not responding"), made by the board frame's builder
// and freed with KVFreeBridgeInfo.

#include <string>

#include "boardframe/BridgeInfo.h"

namespace droidpipe {

constexpr const char* BOARD_DESCRIPTION = "Korvane Virtual ADB Tunnel";

// `found`: what the listing found, after the description's ", "; none when empty.
BRIDGEDEVICEINFO* NewBridgeInfo(const std::string& serial, int index, const std::string& found = "");

}  // namespace droidpipe
