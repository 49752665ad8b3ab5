#pragma once
// Timing for edges a few microseconds apart: the thread sleeps to an
// absolute deadline on CLOCK_MONOTONIC and spins only for the last
// microseconds, which a sleep cannot hit. While a CEdgeTiming lives, the
// thread has a timer slack of 1 ns and, where the user may (RLIMIT_RTPRIO
// or CAP_SYS_NICE), real-time priority, so that it is not preempted in the
// middle of a pattern; both are given back when it ends.

#include <cstdint>

namespace i2cdev {

// steady_clock (CLOCK_MONOTONIC) in nanoseconds.
int64_t MonotonicNs();
// Returns at `deadline` or as soon after it as the thread runs; the time then.
int64_t WaitUntil(int64_t deadline);

class CEdgeTiming {
public:
    CEdgeTiming();
    ~CEdgeTiming();
    CEdgeTiming(const CEdgeTiming&) = delete;
    CEdgeTiming& operator=(const CEdgeTiming&) = delete;

    bool Realtime() const { return m_realtime; }

    // How long before a deadline sleeping gives way to spinning.
    static constexpr int64_t SPIN_NS = 80000;
    static constexpr int REALTIME_PRIORITY = 30;

private:
    int m_policy = 0;
    int m_priority = 0;
    long m_slack = 0;
    bool m_realtime = false;
};

}  // namespace i2cdev
