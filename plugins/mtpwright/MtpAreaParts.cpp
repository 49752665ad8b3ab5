/*
 * Cuts a range at the start of the Info area, so that each part can be sent with its own area
 * selected.
 */
#include "plugins/mtpwright/MtpAreaParts.h"

#include <algorithm>

namespace mtp4631 {

bool SplitIntoAreas(uint32_t start, uint32_t length, SAreaParts& parts) {
    parts.count = 0;
    const uint64_t end = uint64_t(start) + length;
    if (end > REGION_LENGTH) return false;
    if (length == 0) return true;
    uint32_t mainCount = 0;
    if (start < INFO_AREA.start) {
        // For start 0x3FF0 and length 0x20, Main gets 16 bytes at offset 0 and Info 16 bytes from
        // 0x4000 at offset 16.
        mainCount = static_cast<uint32_t>(std::min<uint64_t>(end, INFO_AREA.start)) - start;
        parts.part[parts.count++] = {&MAIN_AREA, start, mainCount, 0};
    }
    if (end > INFO_AREA.start)
        parts.part[parts.count++] = {&INFO_AREA, std::max(start, INFO_AREA.start), length - mainCount, mainCount};
    return true;
}

}  // namespace mtp4631
