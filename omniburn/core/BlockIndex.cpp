#include "omniburn/core/BlockIndex.h"

#include <algorithm>

#include "shared/KVResult.h"

namespace {

uint64_t End(uint32_t start, uint32_t length) { return uint64_t(start) + length; }

// The first range of a sorted container that begins at or after start.
template <typename Range>
auto FirstFrom(const std::vector<std::pair<uint32_t, Range>>& ranges, uint32_t start) {
    return std::lower_bound(ranges.begin(), ranges.end(), start,
                            [](const auto& range, uint32_t at) { return range.first < at; });
}
template <typename Map>
auto FirstFrom(const Map& ranges, uint32_t start) {
    return ranges.lower_bound(start);
}

// Whether a range numbered below `before` meets [start, end). The ranges of
// one container never overlap, so those that meet are consecutive: perhaps
// the one beginning before start, then every one beginning inside.
template <typename Ranges>
bool Meets(const Ranges& ranges, uint32_t start, uint64_t end, uint32_t before) {
    auto it = FirstFrom(ranges, start);
    if (it != ranges.begin()) {
        auto previous = std::prev(it);
        if (End(previous->first, previous->second.length) > start && previous->second.index < before) return true;
    }
    for (; it != ranges.end() && it->first < end; ++it)
        if (it->second.index < before) return true;
    return false;
}

// The number of the range that holds address, or -1.
template <typename Ranges>
int64_t HoldingIn(const Ranges& ranges, uint32_t address) {
    auto it = FirstFrom(ranges, address);
    if (it != ranges.end() && it->first == address) return it->second.index;
    if (it == ranges.begin()) return -1;
    --it;
    return address - it->first < it->second.length ? int64_t(it->second.index) : -1;
}

}  // namespace

int BlockIndex::Check(const char* name, uint32_t start, uint32_t length) const {
    uint32_t named = UINT32_MAX;
    if (name && *name) {
        auto found = m_names.find(name);
        if (found != m_names.end()) named = found->second;
    }
    // A block past every other one, the common case, meets nothing.
    if (length > 0 && start < m_end) {
        const uint64_t end = End(start, length);
        if (Meets(m_ascending, start, end, named) || Meets(m_others, start, end, named)) return KV_PF_ADDR_OVERLAP;
    }
    return named == UINT32_MAX ? 0 : KV_PF_BLOCK_HAS_EXIST;
}

void BlockIndex::Add(const char* name, uint32_t start, uint32_t length, uint32_t index) {
    // An empty range holds no address and meets nothing.
    bool ascending = false;
    std::pmr::map<uint32_t, Range>::iterator other = m_others.end();
    if (length > 0) {
        ascending = m_ascending.empty() || start >= End(m_ascending.back().first, m_ascending.back().second.length);
        if (ascending)
            m_ascending.push_back({start, Range{length, index}});
        else
            other = m_others.emplace(start, Range{length, index}).first;
    }
    if (name && *name) {
        try {
            m_names.emplace(name, index);
        } catch (...) {
            if (ascending) m_ascending.pop_back();
            if (other != m_others.end()) m_others.erase(other);
            throw;
        }
    }
    if (length > 0) m_end = std::max(m_end, End(start, length));
}

int64_t BlockIndex::Holding(uint32_t address) const {
    const int64_t index = HoldingIn(m_ascending, address);
    return index >= 0 ? index : HoldingIn(m_others, address);
}
