#include "i2cdev/WirePattern.h"

namespace i2cdev {
namespace {

// Edges fall on quarters of a bit; each is placed from its own quarter
// index, so rounding never adds up over a long pattern.
int64_t QuarterNs(int64_t quarter, int rate) { return quarter * 1000000000LL / (4LL * rate); }

}  // namespace

std::vector<SWireEdge> WireEdges(const uint8_t* bytes, size_t count, int rate) {
    std::vector<SWireEdge> edges;
    edges.reserve(count * 16 + 2);
    const int64_t bits = static_cast<int64_t>(count) * 8;
    for (int64_t bit = 0; bit < bits; ++bit) {
        const bool one = bytes[bit / 8] >> (7 - bit % 8) & 1;
        const int64_t start = 4 * (bit + 1);
        edges.push_back({QuarterNs(start, rate), 1});
        edges.push_back({QuarterNs(start + (one ? 3 : 1), rate), 0});
    }
    const int64_t stop = 4 * (bits + 1);
    edges.push_back({QuarterNs(stop, rate), 1});
    edges.push_back({QuarterNs(stop + 6, rate), 0});
    return edges;
}

int64_t WireDurationNs(size_t count, int rate) {
    return QuarterNs(4 * (static_cast<int64_t>(count) * 8 + 1) + 6 + 8, rate);
}

}  // namespace i2cdev
