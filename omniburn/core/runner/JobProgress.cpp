#include "omniburn/core/runner/JobProgress.h"

#include <algorithm>

void JobProgress::Set(uint64_t total, uint64_t done, uint64_t weight) {
    m_total = total;
    m_done = done;
    m_weight = weight;
}

int JobProgress::Percent(double fraction) {
    m_moved = true;
    if (!(fraction > 0)) fraction = 0;  // NaN too
    if (fraction > 1) fraction = 1;
    const double total = static_cast<double>(m_total);
    int percent = 0;
    if (total > 0) {
        const double value = (static_cast<double>(m_weight) * fraction + static_cast<double>(m_done)) / total * 100;
        percent = static_cast<int>(std::clamp(value, 0.0, 100.0));
    }
    // A full bar says the operation is done; only its end says that.
    return std::min(percent, 99);
}
