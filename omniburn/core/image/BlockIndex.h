#pragma once
// The clash rule of adding a block, without comparing it with every earlier
// block: the address ranges (which never overlap) kept ordered by start, and
// a hash of the non-empty names. Also answers which block holds an address.
// It indexes an array of records that it does not own: the program file's
// block records, or the bare spans of a file described without its bytes.

#include <cstdint>
#include <map>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/KVMemProgram.h"

// A block's addresses without its name or bytes.
struct KVBlockSpan {
    uint32_t start;
    uint32_t length;
};

template <typename Record>
class BlockIndexOf {
public:
    // An index of the records in `blocks`, the file's block array, by their number.
    explicit BlockIndexOf(const std::vector<Record>& blocks) : m_blocks(blocks), m_others(&m_nodes) {}
    BlockIndexOf(const BlockIndexOf&) = delete;
    BlockIndexOf& operator=(const BlockIndexOf&) = delete;

    // 0 when a block may be added; otherwise the earliest block that clashes
    // decides: -54 when its name is the same non-empty name, -55 when it
    // shares an address.
    int Check(const char* name, uint32_t start, uint32_t length) const;
    // Records block number `index`, which passed Check and is in the array.
    // Throws std::bad_alloc and then records nothing.
    void Add(uint32_t index);
    // The number of the block that holds address, or -1.
    int64_t Holding(uint32_t address) const;

private:
    struct Range {
        uint32_t length;
        uint32_t index;
    };
    // Consecutive block numbers first .. first + count - 1, each beginning
    // past the end of every block before it; `before` of them in earlier runs.
    struct Run {
        uint32_t first;
        uint32_t count;
        uint32_t before;
    };

    // The blocks that begin past every earlier one, in order: position k of
    // m_ascendingCount is block number Ascending(k).
    uint32_t Ascending(uint32_t k) const;
    const Record& AscendingBlock(uint32_t k) const { return m_blocks[Ascending(k)]; }
    // The first position whose block begins at or after (or, for Past, after) address.
    uint32_t AscendingFrom(uint32_t address) const;
    uint32_t AscendingPast(uint32_t address) const;
    bool AscendingMeets(uint32_t start, uint64_t end, uint32_t before) const;
    bool OthersMeet(uint32_t start, uint64_t end, uint32_t before) const;

    const std::vector<Record>& m_blocks;
    // Files come in address order, so most blocks begin past every earlier
    // one: those cost a run, not a record of their own; the rest go to an
    // ordered map, whose nodes come from one growing buffer (none is removed).
    std::vector<Run> m_runs;
    uint32_t m_ascendingCount = 0;
    uint64_t m_ascendingEnd = 0;
    std::pmr::monotonic_buffer_resource m_nodes;
    std::pmr::map<uint32_t, Range> m_others;
    uint64_t m_end = 0;  // the highest end of any range
    std::unordered_map<std::string, uint32_t> m_names;
};

using BlockIndex = BlockIndexOf<__SKVProgramBlock>;
using SpanIndex = BlockIndexOf<KVBlockSpan>;
