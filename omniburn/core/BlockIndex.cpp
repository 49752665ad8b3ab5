#include "omniburn/core/BlockIndex.h"

#include "shared/KVResult.h"

namespace {

uint64_t End(uint32_t start, uint32_t length) { return uint64_t(start) + length; }

}  // namespace

bool BlockIndex::OverlapsBlockBefore(uint32_t start, uint64_t end, uint32_t before) const {
    // Ranges do not overlap each other, so those that meet [start, end) are
    // consecutive: perhaps the one beginning before start, then every one
    // beginning inside.
    auto it = m_ranges.lower_bound(start);
    if (it != m_ranges.begin()) {
        auto previous = std::prev(it);
        if (End(previous->first, previous->second.length) > start && previous->second.index < before) return true;
    }
    for (; it != m_ranges.end() && it->first < end; ++it)
        if (it->second.index < before) return true;
    return false;
}

int BlockIndex::Check(const char* name, uint32_t start, uint32_t length) const {
    uint32_t named = UINT32_MAX;
    if (name && *name) {
        auto found = m_names.find(name);
        if (found != m_names.end()) named = found->second;
    }
    if (length > 0 && !m_ranges.empty()) {
        const auto& last = *m_ranges.rbegin();
        // Files come in address order: a block past every other one is the common case.
        const bool pastAll = start >= End(last.first, last.second.length);
        if (!pastAll && OverlapsBlockBefore(start, End(start, length), named)) return KV_PF_ADDR_OVERLAP;
    }
    return named == UINT32_MAX ? 0 : KV_PF_BLOCK_HAS_EXIST;
}

void BlockIndex::Add(const char* name, uint32_t start, uint32_t length, uint32_t index) {
    // An empty range holds no address and meets nothing.
    Ranges::iterator added = m_ranges.end();
    if (length > 0) {
        const bool last = m_ranges.empty() || start > m_ranges.rbegin()->first;
        added = m_ranges.emplace_hint(last ? m_ranges.end() : m_ranges.lower_bound(start), start, Range{length, index});
    }
    if (!name || !*name) return;
    try {
        m_names.emplace(name, index);
    } catch (...) {
        if (added != m_ranges.end()) m_ranges.erase(added);
        throw;
    }
}

int64_t BlockIndex::Holding(uint32_t address) const {
    auto it = m_ranges.upper_bound(address);
    if (it == m_ranges.begin()) return -1;
    --it;
    return address - it->first < it->second.length ? int64_t(it->second.index) : -1;
}
