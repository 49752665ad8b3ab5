#pragma once
// The clash rule of adding a block, without comparing it with every earlier
// block: the address ranges (which never overlap) kept ordered by start, and
// a hash of the non-empty names. Also answers which block holds an address.

#include <cstdint>
#include <map>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class BlockIndex {
public:
    BlockIndex() : m_others(&m_nodes) {}
    BlockIndex(const BlockIndex&) = delete;
    BlockIndex& operator=(const BlockIndex&) = delete;

    // 0 when a block may be added; otherwise the earliest block that clashes
    // decides: -54 when its name is the same non-empty name, -55 when it
    // shares an address.
    int Check(const char* name, uint32_t start, uint32_t length) const;
    // Records block number `index`, which passed Check. Throws std::bad_alloc
    // and then records nothing.
    void Add(const char* name, uint32_t start, uint32_t length, uint32_t index);
    // The number of the block that holds address, or -1.
    int64_t Holding(uint32_t address) const;

private:
    struct Range {
        uint32_t length;
        uint32_t index;
    };
    using Entry = std::pair<uint32_t, Range>;  // start, as in the map

    // Files come in address order, so most ranges begin past every earlier
    // one: those go to a plain sorted array, the rest to an ordered map.
    std::vector<Entry> m_ascending;
    // Map nodes are never removed, so they come from one growing buffer.
    std::pmr::monotonic_buffer_resource m_nodes;
    std::pmr::map<uint32_t, Range> m_others;
    uint64_t m_end = 0;  // the highest end of any range
    std::unordered_map<std::string, uint32_t> m_names;
};
