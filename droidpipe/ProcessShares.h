#pragma once
// A list, kept in shared memory, of the processes that take part in
// something (a device's connections, the use of an area), each with its own
// count: a process that died is dropped from it at the next look, so that
// a crash never keeps a share alive.

#include <cstdint>

namespace droidpipe {

struct SProcessShare {
    int32_t pid;
    uint32_t count;
    uint64_t startTime;
};

// Drops the entries of processes that are gone or count nothing; the live total.
uint32_t PruneShares(SProcessShare* shares, uint32_t& entries, uint32_t capacity);
// This process's entry, added when missing and `add` is set (and there is room); else null.
SProcessShare* OwnShare(SProcessShare* shares, uint32_t& entries, uint32_t capacity, bool add);

}  // namespace droidpipe
