#include "benchsim/WireClock.h"

#include <algorithm>

#include "shared/common/MonotonicSleep.h"

namespace benchsim {
namespace {

// Longer than a thread's wake-up latency on a busy machine, shorter than
// any wait a plug-in makes on purpose (a millisecond at least), so that no
// such wait is taken for latency.
constexpr std::chrono::microseconds kSchedulingSlack{900};

}  // namespace

void CWireClock::Start(bool takesTime) {
    m_takesTime = takesTime;
    m_origin = m_segmentStart = m_wireFree = m_returned = Clock::now();
    m_pending = {};
}

CWireClock::Duration CWireClock::Event() {
    const Clock::time_point now = Clock::now();
    m_segmentStart = std::max(m_segmentStart, now);
    m_wireFree = std::max(m_wireFree, now);
    m_returned = now;
    return m_segmentStart - m_origin;
}

CWireClock::Clock::time_point CWireClock::BeginCall() {
    const Clock::time_point now = Clock::now();
    if (!m_takesTime) {
        m_segmentStart = now;
        return now;
    }
    // What the caller did since the last call let it go; on the wire it
    // began when that call would have ended. A wire that fell behind the
    // clock by more than the slack (a call that took long) starts anew.
    const Clock::duration caller = now - m_returned;
    const Clock::duration lead = std::max(m_wireFree - m_returned, Clock::duration::zero());
    const bool chained = caller < kSchedulingSlack && now - m_wireFree < kSchedulingSlack;
    m_segmentStart = chained ? m_wireFree : now + lead;
    return now;
}

void CWireClock::AddI2CBits(uint64_t bits, unsigned kHz) {
    if (kHz) m_pending += Duration(bits * 1000000 / kHz);
}

void CWireClock::AddSingleWireBits(uint64_t bits, int bitsPerSecond) {
    if (bitsPerSecond > 0) m_pending += Duration(bits * 1000000000 / static_cast<uint64_t>(bitsPerSecond));
}

CWireClock::SSegment CWireClock::Settle() {
    SSegment segment{std::chrono::duration_cast<Duration>(m_segmentStart - m_origin), m_pending};
    m_pending = {};
    const Clock::time_point now = Clock::now();
    m_returned = now;
    if (m_takesTime) {
        m_wireFree = m_segmentStart = m_segmentStart + segment.wire;
        segment.wait = m_wireFree - now > LEAD;
    } else {
        m_segmentStart = now;
    }
    return segment;
}

void CWireClock::CatchUp() {
    if (!m_takesTime) return;
    KVSleepUntil(m_wireFree);
    m_returned = Clock::now();
}

}  // namespace benchsim
