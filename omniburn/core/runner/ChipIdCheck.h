#pragma once
// The comparison of a chip's ID with the ID a program file is meant for,
// under the file's ID mask.

#include <cstdint>
#include <string>

enum : int {
    KV_ID_WIDTH = 256,             // characters compared, and the file's ID field
    KV_DEVICE_ID_MAX_LENGTH = 255  // a longer device ID is cut here
};

// The device ID as compared and shown: its first 255 bytes at most.
std::string KVDeviceIdText(const char* id);
// The file's ID field as text: up to its first zero, at most 256 bytes.
std::string KVFileIdText(const uint8_t idInfo[512]);

// idInfo is the file's ID (256 bytes) followed by its mask (256 bytes).
// Where mask byte i is non-zero, character i of both IDs must agree (a
// position past the end of a text holds 0). 0, or KV_MP_ID_MISMATCH.
int KVCompareChipId(const uint8_t idInfo[512], const std::string& deviceId);
