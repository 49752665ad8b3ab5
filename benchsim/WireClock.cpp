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
    m_origin = m_segmentStart = m_wireFree = Clock::now();
    m_pending = {};
}

CWireClock::Duration CWireClock::Event() {
    const Clock::time_point now = Clock::now();
    m_segmentStart = std::max(m_segmentStart, now);
    m_wireFree = std::max(m_wireFree, now);
    return m_segmentStart - m_origin;
}

void CWireClock::BeginCall() {
    const Clock::time_point now = Clock::now();
    m_segmentStart = m_takesTime && now >= m_wireFree && now - m_wireFree < kSchedulingSlack ? m_wireFree : now;
}

void CWireClock::AddI2CBits(uint64_t bits, unsigned kHz) {
    if (kHz) m_pending += Duration(bits * 1000000 / kHz);
}

void CWireClock::AddSingleWireBits(uint64_t bits, int bitsPerSecond) {
    if (bitsPerSecond > 0) m_pending += Duration(bits * 1000000000 / static_cast<uint64_t>(bitsPerSecond));
}

CWireClock::SSegment CWireClock::Settle() {
    const SSegment segment{std::chrono::duration_cast<Duration>(m_segmentStart - m_origin), m_pending};
    m_pending = {};
    if (m_takesTime) {
        const Clock::time_point end = m_segmentStart + segment.wire;
        KVSleepUntil(end);
        m_wireFree = end;
        m_segmentStart = end;
    } else {
        m_segmentStart = Clock::now();
    }
    return segment;
}

}  // namespace benchsim
