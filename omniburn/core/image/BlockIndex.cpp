/*
 * Tells whether a new block would clash with earlier ones and which block holds an address, by
 * searching two separate stores. Blocks that begin past all earlier ones are kept as runs of
 * consecutive numbers, the other non-empty ones in a map by start; Check and Holding consult both.
 * Add relies on Check having returned 0 and on the record being in the array already, since the
 * runs read starts and lengths from there.
 */
#include "omniburn/core/image/BlockIndex.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "shared/KVResult.h"

namespace {

// Needs 64 bits: a block of 0x10 bytes at 0xFFFFFFF0 ends at 0x100000000, which would wrap to 0.
uint64_t End(uint32_t start, uint32_t length) { return uint64_t(start) + length; }
template <typename Record>
uint64_t End(const Record& block) {
    return End(block.start, block.length);
}

// strnlen stops at the field's size, so a name that fills it needs no terminator.
std::string_view NameOf(const __SKVProgramBlock& block) { return {block.name, strnlen(block.name, sizeof block.name)}; }
std::string_view NameOf(const KVBlockSpan&) { return {}; }

}  // namespace

template <typename Record>
uint32_t BlockIndexOf<Record>::Ascending(uint32_t k) const {
    // Needs k < m_ascendingCount. The last run is tried first, then the last one whose `before` is
    // at most k. With runs {0, 3, 0} and {5, 2, 3}, position 4 is block 5 + (4 - 3) = 6.
    auto run = m_runs.end() - 1;
    if (k < run->before)
        run = std::prev(std::upper_bound(m_runs.begin(), m_runs.end(), k,
                                         [](uint32_t at, const Run& r) { return at < r.before; }));
    return run->first + (k - run->before);
}

template <typename Record>
uint32_t BlockIndexOf<Record>::AscendingFrom(uint32_t address) const {
    uint32_t low = 0, high = m_ascendingCount;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (AscendingBlock(middle).start < address)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

template <typename Record>
uint32_t BlockIndexOf<Record>::AscendingPast(uint32_t address) const {
    // For the highest address, address + 1 would wrap to 0 and the answer would be no block
    // instead of all.
    return address == UINT32_MAX ? m_ascendingCount : AscendingFrom(address + 1);
}

// Whether a block numbered below `before` meets [start, end). Ranges of one
// kind never overlap, so those that meet are consecutive: perhaps the one
// beginning before start, then every one beginning inside.
template <typename Record>
bool BlockIndexOf<Record>::AscendingMeets(uint32_t start, uint64_t end, uint32_t before) const {
    uint32_t k = AscendingFrom(start);
    if (k > 0 && End(AscendingBlock(k - 1)) > start && Ascending(k - 1) < before) return true;
    for (; k < m_ascendingCount && AscendingBlock(k).start < end; ++k)
        if (Ascending(k) < before) return true;
    return false;
}

template <typename Record>
bool BlockIndexOf<Record>::OthersMeet(uint32_t start, uint64_t end, uint32_t before) const {
    auto it = m_others.lower_bound(start);
    if (it != m_others.begin()) {
        auto previous = std::prev(it);
        if (End(previous->first, previous->second.length) > start && previous->second.index < before) return true;
    }
    // Numbers here do not follow address order, so each range met has its own number compared.
    for (; it != m_others.end() && it->first < end; ++it)
        if (it->second.index < before) return true;
    return false;
}

template <typename Record>
int BlockIndexOf<Record>::Check(const char* name, uint32_t start, uint32_t length) const {
    // UINT32_MAX means no name clash, so an overlap with any block counts. If the name belongs to
    // block 5, an overlap with block 2 decides, but one with block 7 comes too late and the name
    // does.
    uint32_t named = UINT32_MAX;
    if (name && *name) {
        auto found = m_names.find(name);
        if (found != m_names.end()) named = found->second;
    }
    // A block past every other one, the common case, meets nothing.
    if (length > 0 && start < m_end) {
        const uint64_t end = End(start, length);
        if (AscendingMeets(start, end, named) || OthersMeet(start, end, named)) return KV_PF_ADDR_OVERLAP;
    }
    return named == UINT32_MAX ? 0 : KV_PF_BLOCK_HAS_EXIST;
}

template <typename Record>
void BlockIndexOf<Record>::Add(uint32_t index) {
    const Record& block = m_blocks[index];
    // An empty range holds no address and meets nothing.
    const bool ranged = block.length > 0;
    // Comparing with m_ascendingEnd is enough: a block in the map began below it without
    // overlapping, so it ends below it too.
    const bool ascending = ranged && (m_ascendingCount == 0 || block.start >= m_ascendingEnd);
    // With blocks 0 and 1 ascending, 2 below them and 3 above, block 3 cannot extend the run and
    // starts {3, 1, 2}.
    const bool extends = ascending && !m_runs.empty() && m_runs.back().first + m_runs.back().count == index;
    bool newRun = false;
    auto other = m_others.end();
    if (ascending && !extends) {
        m_runs.push_back(Run{index, 0, m_ascendingCount});
        newRun = true;
    } else if (ranged && !ascending) {
        other = m_others.emplace(block.start, Range{block.length, index}).first;
    }
    if (const std::string_view name = NameOf(block); !name.empty()) {
        // The name is the last step that can throw. The counts and ends change only after it, so
        // undoing the new run or map entry restores the index.
        try {
            m_names.emplace(std::string(name), index);
        } catch (...) {
            if (newRun) m_runs.pop_back();
            if (other != m_others.end()) m_others.erase(other);
            throw;
        }
    }
    if (ascending) {
        ++m_runs.back().count;
        ++m_ascendingCount;
        m_ascendingEnd = End(block);
    }
    if (ranged) m_end = std::max(m_end, End(block));
}

template <typename Record>
int64_t BlockIndexOf<Record>::Holding(uint32_t address) const {
    // Ranges do not overlap, so only the last block beginning at or before the address can hold
    // it.
    if (const uint32_t k = AscendingPast(address); k > 0) {
        const Record& block = AscendingBlock(k - 1);
        if (address - block.start < block.length) return Ascending(k - 1);
    }
    auto it = m_others.upper_bound(address);
    if (it == m_others.begin()) return -1;
    --it;
    return address - it->first < it->second.length ? int64_t(it->second.index) : -1;
}

// The members are defined in this file, so a further record type needs its own instantiation here.
template class BlockIndexOf<__SKVProgramBlock>;
template class BlockIndexOf<KVBlockSpan>;
