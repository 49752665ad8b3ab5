#pragma once
// Where a program file's blocks fall in a plug-in's memory map: the check a
// dry run makes before anything is written.

#include <string>
#include <vector>

#include "omniburn/core/recorder/OperationOutcome.h"
#include "shared/KVMemProgram.h"

struct ImagePlan {
    // Every block, in file order; unnamed blocks that touch and go to the
    // same regions as one write, so that a HEX file of a million records
    // plans (and lists) as one write.
    std::vector<PlannedWrite> writes;
    // The first stretch of a block that no region holds, and the block's number; length 0 when every byte has a region.
    int outsideBlock = -1;
    uint32_t outsideStart = 0;
    uint32_t outsideLength = 0;
    bool Fits() const { return outsideLength == 0; }
};

// `map` ends with its all-empty entry; regions may touch, so a block may
// span several. A null map holds nothing.
ImagePlan KVPlanImage(const __SKVProgramBlock* blocks, size_t count, const __SKVMemoryMapEntry* map);

// "0x00000000-0x00001FFF (8192 bytes)".
std::string KVAddressRangeText(uint32_t start, uint32_t length);
// "would write block 0 "Firmware" 0x00000000-0x00001FFF (8192 bytes) into Firmware Code0, Trim0";
// "would write blocks 0-1023 0x00000000-0x00003FFF (16384 bytes) into Code0" for several.
std::string KVPlannedWriteText(const PlannedWrite& write);
