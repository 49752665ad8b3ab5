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
// latency of each wake-up does not add up over thousands of transfers.

#include <chrono>
#include <cstdint>

namespace benchsim {

class CWireClock {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::nanoseconds;

    // A segment: when it began, relative to Start, and its wire time.
    struct SSegment {
        Duration at;
        Duration wire;
    };

    // At connect: the origin of the segments, and whether calls take their time.
    void Start(bool takesTime);
    // An event of the board (connect, unplug, disconnect) happens now: its
    // time since Start. What follows it starts no sooner.
    Duration Event();
    // A module call begins.
    void BeginCall();

    void AddI2CBits(uint64_t bits, unsigned kHz);
    void AddSingleWireBits(uint64_t bits, int bitsPerSecond);
    void Add(Duration time) { m_pending += time; }

    // Ends the segment under way: under Timing=wire it returns once the
    // segment's wire time has passed since it began.
    SSegment Settle();

private:
    bool m_takesTime = false;
    Clock::time_point m_origin{};
    Clock::time_point m_segmentStart{};
    Clock::time_point m_wireFree{};  // the end of the last segment's schedule
    Duration m_pending{};
};

}  // namespace benchsim
