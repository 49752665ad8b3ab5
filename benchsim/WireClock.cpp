#include "benchsim/WireClock.h"

#include "shared/MonotonicSleep.h"

namespace benchsim {
namespace {

// Longer than a thread's wake-up latency, far shorter than any wait a
// plug-in makes on purpose.
constexpr std::chrono::microseconds kSchedulingSlack{250};

}  // namespace

void CWireClock::Start(bool takesTime) {
    m_takesTime = takesTime;
    m_origin = m_segmentStart = m_wireFree = Clock::now();
    m_pending = {};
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
