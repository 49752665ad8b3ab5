/*
 * Walks each block of a program across the regions of a memory map and yields the writes this
 * makes, plus the first stretch of addresses outside them. KVPlanImage turns the map into 64-bit
 * ranges, steps through a block from region to region, then joins it to the previous write where
 * GoesOn allows. The two text functions render a finished write as one line.
 */
#include "omniburn/core/image/ImagePlan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

struct Region {
    uint64_t start;
    uint64_t end;
    std::string name;
};

// Whether `write` goes on with `next`: both unnamed, next where write ends, the same regions.
bool GoesOn(const PlannedWrite& write, const PlannedWrite& next) {
    // Sums are 64-bit so that a write ending at 2^32 does not seem to touch a block at address 0,
    // and the joined length must still fit the 32-bit field.
    return write.name.empty() && next.name.empty() && uint64_t{write.start} + write.length == next.start &&
           uint64_t{write.length} + next.length <= UINT32_MAX && write.regions == next.regions;
}

}  // namespace

ImagePlan KVPlanImage(const __SKVProgramBlock* blocks, size_t count, const __SKVMemoryMapEntry* map) {
    std::vector<Region> regions;
    // Only an entry with no name, start and length ends the map; one that merely has length 0 is
    // skipped.
    for (const __SKVMemoryMapEntry* e = map; e && (e->name[0] || e->start || e->length); ++e)
        if (e->length)
            regions.push_back({e->start, uint64_t{e->start} + e->length, std::string(e->name, strnlen(e->name, sizeof e->name))});
    ImagePlan plan;
    for (size_t b = 0; b < count; ++b) {
        const __SKVProgramBlock* block = &blocks[b];
        PlannedWrite write;
        write.block = static_cast<int>(b);
        write.name.assign(block->name, strnlen(block->name, sizeof block->name));
        write.start = block->start;
        write.length = block->length;
        const uint64_t end = uint64_t{block->start} + block->length;
        // An empty block skips this loop and is still planned, with no regions.
        for (uint64_t at = block->start; at < end;) {
            // Of the regions that hold `at`, the one reaching furthest.
            const Region* holder = nullptr;
            for (const Region& r : regions)
                if (r.start <= at && at < r.end && (!holder || r.end > holder->end)) holder = &r;
            if (!holder) {
                uint64_t next = end;
                for (const Region& r : regions)
                    if (r.start > at) next = std::min(next, r.start);
                // Fits() holds only until a gap is recorded, so later gaps leave the first in
                // place. With regions 0x0000-0x0FFF and 0x2000-0x2FFF, a block at 0x0800 of 0x2000
                // bytes gives outsideStart 0x1000 and outsideLength 0x1000.
                if (plan.Fits()) {
                    plan.outsideBlock = static_cast<int>(b);
                    plan.outsideStart = static_cast<uint32_t>(at);
                    plan.outsideLength = static_cast<uint32_t>(next - at);
                }
                at = next;
                continue;
            }
            if (std::find(write.regions.begin(), write.regions.end(), holder->name) == write.regions.end())
                write.regions.push_back(holder->name);
            at = holder->end;
        }
        if (!plan.writes.empty() && GoesOn(plan.writes.back(), write)) {
            plan.writes.back().length += write.length;
            ++plan.writes.back().blocks;
        } else {
            plan.writes.push_back(std::move(write));
        }
    }
    return plan;
}

std::string KVAddressRangeText(uint32_t start, uint32_t length) {
    char text[64];
    // The range shows its last address, so 0x100 with length 0x20 ends at 0x11F; length 0 shows
    // the start twice.
    std::snprintf(text, sizeof text, "0x%08X-0x%08X (%u bytes)", start,
                  static_cast<uint32_t>(start + (length ? length - 1 : 0)), length);
    return text;
}

std::string KVPlannedWriteText(const PlannedWrite& write) {
    std::string regions;
    for (const std::string& r : write.regions) regions += (regions.empty() ? "" : ", ") + r;
    const std::string which = write.blocks == 1 ? "block " + std::to_string(write.block) + " \"" + write.name + "\""
                                                : "blocks " + std::to_string(write.block) + "-" +
                                                      std::to_string(write.block + write.blocks - 1);
    return "would write " + which + " " + KVAddressRangeText(write.start, write.length) + " into " +
           (regions.empty() ? "no region" : regions);
}
