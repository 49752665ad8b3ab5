#pragma once
// The BRIDGEDEVICEINFO record of a board: Korvane's vendor text, an empty
// reserved text, flag 1, and what the board library tells of the board.
// Each text is a heap block of its own, freed with the record by
// KVFreeBridgeInfo; the record goes to the caller of GetBridgeInfo (back
// through ReleaseBridgeInfo) or stays with the board.

#include <cstdint>
#include <string>

#include "shared/KVBridgeBoard.h"

struct SKVBoardDescription {
    std::string boardName;    // "Simulated Bench"
    std::string libraryName;  // "Benchsim"
    std::string versionText;  // "1.0.0"
    std::string devicePath;   // the identity of the physical device
    std::string description;
    int index = 0;            // the board's index in its library's list
    uint32_t boardType = 0;
    bool simulated = false;   // KV_BOARD_FLAG_SIMULATED in the record's flag
};

// Null when memory runs out.
BRIDGEDEVICEINFO* KVNewBridgeInfo(const SKVBoardDescription& board);
// Null is nothing to free.
void KVFreeBridgeInfo(BRIDGEDEVICEINFO* info);
