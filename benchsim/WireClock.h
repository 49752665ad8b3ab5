#pragma once
// What a board's calls cost on the wire, and, under [Main] Timing=wire, the
// time they take: an I2C transfer the bits it clocks at the bus frequency
// (start, each byte with its acknowledge, repeated start, stop), a pin
// change its edge time, a single-wire pattern its bits at the wire's
// configured rate, and whatever the chip itself takes for what it was
// given. Each trace line is one segment of that time.
//
// The deadlines form one chain: a call that follows the previous one
// within the scheduling slack starts when the wire became free, so the
// latency of each wake-up does not add up over thousands of transfers; a
// caller that took longer (its own wait, say) starts its call that much
// after the wire became free.
//
// A call returns while the wire is at most LEAD ahead of the clock and
// waits (one clock_nanosleep) once it is further ahead, until the wire is
// free: a 912x Program sleeps every five milliseconds or so instead of at
// every transfer, and whatever a caller does between its calls is counted
// from when the wire would have let it go. What is still ahead at a
// disconnect is waited out then, so an operation takes its wire time.

#include <chrono>
#include <cstdint>

namespace benchsim {

class CWireClock {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::nanoseconds;

    // How far the wire may run ahead of the clock before a call waits.
    static constexpr std::chrono::microseconds LEAD{5000};

    // A segment: when it began, relative to Start, its wire time, and
    // whether the call must wait for the wire (CatchUp) before it returns.
    struct SSegment {
        Duration at;
        Duration wire;
        bool wait = false;
    };

    // At connect: the origin of the segments, and whether calls take their time.
    void Start(bool takesTime);
    // An event of the board (connect, unplug, disconnect) happens now: its
    // time since Start. What follows it starts no sooner.
    Duration Event();
    // A module call begins; the clock's time then.
    Clock::time_point BeginCall();

    void AddI2CBits(uint64_t bits, unsigned kHz);
    void AddSingleWireBits(uint64_t bits, int bitsPerSecond);
    void Add(Duration time) { m_pending += time; }

    // Ends the segment under way; the next one starts when it ends.
    SSegment Settle();
    // Returns once the wire is free (at once when it is, or without Timing=wire).
    void CatchUp();
    // When the segment under way began on the wire (the clock's time without Timing=wire).
    const Clock::time_point& SegmentStart() const { return m_segmentStart; }

private:
    bool m_takesTime = false;
    Clock::time_point m_origin{};
    Clock::time_point m_segmentStart{};
    Clock::time_point m_wireFree{};  // the end of the last segment's schedule
    Clock::time_point m_returned{};  // when the last segment was settled or waited out
    Duration m_pending{};
};

}  // namespace benchsim
