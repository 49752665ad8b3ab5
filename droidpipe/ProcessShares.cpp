/*
 * Keeps an array of per-process counts compact: PruneShares moves live entries to the front and
 * zeroes the rest, and OwnShare finds or appends the caller's entry. Pruning can shift entries, so
 * a pointer from OwnShare must not be used after it.
 */
#include "droidpipe/ProcessShares.h"

#include <cstring>

#include "droidpipe/ProcessIdentity.h"

namespace droidpipe {

uint32_t PruneShares(SProcessShare* shares, uint32_t& entries, uint32_t capacity) {
    uint32_t kept = 0, total = 0;
    // A count above the capacity is treated as an empty list, so the whole array is then zeroed.
    const uint32_t used = entries <= capacity ? entries : 0;
    for (uint32_t i = 0; i < used; ++i) {
        const SProcessShare share = shares[i];
        if (share.count == 0 || !IsAlive({share.pid, share.startTime})) continue;
        shares[kept++] = share;
        total += share.count;
    }
    std::memset(shares + kept, 0, sizeof(SProcessShare) * (capacity - kept));
    entries = kept;
    return total;
}

SProcessShare* OwnShare(SProcessShare* shares, uint32_t& entries, uint32_t capacity, bool add) {
    const SProcessIdentity self = ThisProcess();
    for (uint32_t i = 0; i < entries && i < capacity; ++i)
        if (shares[i].pid == self.pid && shares[i].startTime == self.startTime) return &shares[i];
    if (!add || entries >= capacity) return nullptr;
    SProcessShare* share = &shares[entries++];
    *share = {self.pid, 0, self.startTime};
    return share;
}

}  // namespace droidpipe
