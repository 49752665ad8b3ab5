#pragma once
// The failures a board's settings ask for: numbered transfers that fail
// with a chosen code before they reach the bus, and an unplug after a
// number of calls. Counting starts at each connect.

#include <cstdint>
#include <string>
#include <vector>

#include "benchsim/chips/ChipSettings.h"

namespace benchsim {

class CFaultPlan {
public:
    // Reads FailTransfer, FailOn, FailCode and UnplugAfter; false with
    // `error` when one of them is malformed.
    bool Read(const CChipSettings& settings, std::string& error);

    // Counts a transfer of this kind (I2CW, I2CR, I2CSCAN, GSOWSEND, CMD)
    // when FailOn lists it; the code it must fail with, or 0.
    int Transfer(const char* kind);
    // Counts a module call; true when the board must be unplugged before it.
    bool UnplugsBeforeCall();

private:
    struct SRange {
        uint64_t first;
        uint64_t last;
    };

    std::vector<SRange> m_failing;
    std::vector<std::string> m_kinds;
    int m_code = 0;
    uint64_t m_transfers = 0;
    long long m_unplugAfter = -1;
    uint64_t m_calls = 0;
};

}  // namespace benchsim
