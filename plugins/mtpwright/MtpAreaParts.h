#pragma once
// Where a byte range of the "Firmware Code" region lies in the chip's two
// areas: every access is split at the start of the Info area and each part
// goes to its own area.

#include <cstddef>
#include <cstdint>

#include "plugins/mtpwright/Mtp4631Chip.h"

namespace mtp4631 {

struct SAreaPart {
    const SArea* area;
    uint32_t address;  // first chip address of the part
    uint32_t count;    // bytes
    uint32_t offset;   // where the part starts within the range's bytes
};

struct SAreaParts {
    SAreaPart part[2];
    size_t count = 0;  // 0 for an empty range
};

// Main part first. False when the range reaches beyond the region.
bool SplitIntoAreas(uint32_t start, uint32_t length, SAreaParts& parts);

}  // namespace mtp4631
