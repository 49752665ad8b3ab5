#pragma once
// The single-wire waveform of a pattern (the bench's single-wire model, in
// benchsim/README.md): at `rate` bits per second a bit lasts T = 1 s / rate
// and starts with a rising edge; the line falls after T/4 for a 0 and after
// 3T/4 for a 1. Bytes go in buffer order, most significant bit first; the
// first bit starts one bit time after the send begins, on a line that rests
// low, and the send ends with the last bit's time. A line that rests low
// for more than two bit times has ended the pattern; a line held high for
// more than a bit and a half (a break) drops the pattern under way.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace i2cdev {

struct SWireEdge {
    int64_t atNs;   // from the start of the send
    uint8_t level;  // the level the line takes
};

// The edges of `count` bytes, in time order.
std::vector<SWireEdge> WireEdges(const uint8_t* bytes, size_t count, int rate);
// From the start of the send to the end of the last bit.
int64_t WireDurationNs(size_t count, int rate);

}  // namespace i2cdev
