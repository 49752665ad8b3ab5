#pragma once
// What a Verify found different, gathered over everything it compares: the
// first differing byte (its chip address, the image's byte and the chip's)
// and how many bytes differ, for the line of KVVerifyDifference.h.

#include <cstddef>
#include <cstdint>

#include "shared/KVVerifyDifference.h"

class CKVDifferenceCount {
public:
    // Compares `n` bytes that belong at chip addresses from `address` on.
    void Compare(uint64_t address, const uint8_t* expected, const uint8_t* found, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (expected[i] == found[i]) continue;
            if (!m_first.differing) {
                m_first.address = static_cast<uint32_t>(address + i);
                m_first.expected = expected[i];
                m_first.found = found[i];
            }
            ++m_first.differing;
        }
    }
    bool Any() const { return m_first.differing != 0; }
    // The first difference, with the count of all.
    const KVVerifyDifference& First() const { return m_first; }

private:
    KVVerifyDifference m_first;
};
