#pragma once
// The BRIDGEDEVICEINFO record of an Android device: Korvane's "Virtual ADB
// Tunnel" of this library, whose device path is the device's adb serial
// and whose description says what the listing found of it ("Korvane
// Virtual ADB Tunnel, Korvane KV Virtual Phone - KVA0000001 (WIFI,
// 127.0.0.1)", "..., not responding"). Each text is a heap block of its
// own, freed with the record.

#include <string>

#include "shared/KVBridgeBoard.h"

namespace droidpipe {

constexpr const char* BOARD_DESCRIPTION = "Korvane Virtual ADB Tunnel";

// `found`: what the listing found, after the description's ", "; none when empty.
BRIDGEDEVICEINFO* NewBridgeInfo(const std::string& serial, int index, const std::string& found = "");
void FreeBridgeInfo(BRIDGEDEVICEINFO* info);

}  // namespace droidpipe
