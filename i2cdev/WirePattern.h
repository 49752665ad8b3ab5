#pragma once
// The single-wire waveform of a pattern (the bench's single-wire model, in
// benchsim/README.md). At `rate` bits per second a bit lasts T = 1 s / rate
// and starts with a rising edge; the line falls after T/4 for a 0 and after
// 3T/4 for a 1. Bytes go in buffer order, most significant bit first; the
// first bit starts one bit time after the send begins, on a line that rests
// low. One bit time after the last bit starts the stop: the line high for
// 3T/2, which completes the pattern once the line has rested low for two bit
// times after it; the send ends then. A receiver takes a pattern only with
// its stop and that rest: a line that rests low for more than two bit times
// without a stop, a line held high for 5T/2 or more (a break), or a rise
// within two bit times of a stop drops what it has.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace i2cdev {

struct SWireEdge {
    int64_t atNs;   // from the start of the send
    uint8_t level;  // the level the line takes
};

// The edges of `count` bytes and the stop, in time order: two per bit, the
// stop's rise and its fall last.
std::vector<SWireEdge> WireEdges(const uint8_t* bytes, size_t count, int rate);
// From the start of the send to its end, the rest after the stop included.
int64_t WireDurationNs(size_t count, int rate);

}  // namespace i2cdev
