// The board's single-wire waveform against a receiver written from the
// chip's side of the line: what the board sends is what a chip reads, at
// both rates the plug-ins use, with edges strayed within the board's
// budget; a pattern the board cuts for its timing never reaches the chip.
#include <gtest/gtest.h>

#include "i2cdev/WirePattern.h"
#include "tests/fixtures/devnodes/WireReceiver.h"
#include "tests/support/CaseName.h"

namespace {

using i2cdev::SWireEdge;
using i2cdev::WireEdges;

const std::vector<uint8_t> kEntry = {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC3, 0x96, 0x69, 0, 0, 0, 0, 0, 0};

TEST(WirePattern, BitsThenTheStop) {
    const uint8_t byte = 0x81;  // 1000 0001
    const std::vector<SWireEdge> edges = WireEdges(&byte, 1, 16000);
    ASSERT_EQ(edges.size(), 18u);
    // 62.5 us a bit; the first starts one bit after the send begins.
    EXPECT_EQ(edges[0].atNs, 62500);
    EXPECT_EQ(edges[0].level, 1);
    EXPECT_EQ(edges[1].atNs, 62500 + 46875);  // a 1: high for three quarters
    EXPECT_EQ(edges[2].atNs, 125000);
    EXPECT_EQ(edges[3].atNs, 125000 + 15625);  // a 0: high for a quarter
    EXPECT_EQ(edges[15].atNs, 8 * 62500 + 46875);
    EXPECT_EQ(edges[16].atNs, 9 * 62500) << "the stop starts a bit after the last";
    EXPECT_EQ(edges[16].level, 1);
    EXPECT_EQ(edges[17].atNs, 9 * 62500 + 93750) << "and lasts a bit and a half";
    EXPECT_EQ(edges[17].level, 0);
    EXPECT_EQ(i2cdev::WireDurationNs(1, 16000), 9 * 62500 + 93750 + 2 * 62500) << "two bits of rest";
}

TEST(WirePattern, EdgesOfALongPatternDoNotDrift) {
    std::vector<uint8_t> bytes(8194, 0x00);
    const std::vector<SWireEdge> edges = WireEdges(bytes.data(), bytes.size(), 4411);
    // Bit k starts at (k + 1) / 4411 s, rounded down to the nanosecond, however far in.
    const int64_t k = static_cast<int64_t>(bytes.size()) * 8 - 1;
    EXPECT_EQ(edges[2 * k].atNs, (k + 1) * 1000000000LL / 4411);
}

// The edges a board puts on the wire from `at` on, each late by `late(i)`.
template <typename Late>
int64_t Send(devnodes::CWireReceiver& receiver, const std::vector<uint8_t>& bytes, int rate, int64_t at, Late late) {
    const std::vector<SWireEdge> edges = WireEdges(bytes.data(), bytes.size(), rate);
    for (size_t i = 0; i < edges.size(); ++i) receiver.Edge(at + edges[i].atNs + late(i), edges[i].level);
    return at + i2cdev::WireDurationNs(bytes.size(), rate);
}

struct SStrayCase {
    const char* what;
    int rate;
    int strayPercent;     // edge i late by (i % 3) / 2 of this share of the board's budget
    int lateBitPercent;   // the 20th bit starts this share of a bit late
    bool decodes;
};

class WireAtRate : public ::testing::TestWithParam<SStrayCase> {};

TEST_P(WireAtRate, TheReceiverReadsWhatTheBoardSent) {
    const SStrayCase& c = GetParam();
    const int64_t bit = 1000000000LL / c.rate, budget = bit / 5;
    devnodes::CWireReceiver receiver({16000, 4411}, 0.10);
    Send(receiver, kEntry, c.rate, 1000000000LL, [&](size_t i) {
        return i == 40 ? bit * c.lateBitPercent / 100 : budget * static_cast<int64_t>(i % 3) * c.strayPercent / 200;
    });
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 1u);
    if (!c.decodes) {
        EXPECT_NE(frames[0].broken, "");
        return;
    }
    EXPECT_EQ(frames[0].broken, "");
    EXPECT_EQ(frames[0].value, c.rate);
    EXPECT_EQ(frames[0].bits, 128u);
    EXPECT_EQ(frames[0].bytes, kEntry);
}

INSTANTIATE_TEST_SUITE_P(Cases, WireAtRate,
                         ::testing::Values(SStrayCase{"16 kHz on time", 16000, 0, 0, true},
                                           SStrayCase{"4411 Hz on time", 4411, 0, 0, true},
                                           SStrayCase{"16 kHz edges strayed within the budget", 16000, 100, 0, true},
                                           SStrayCase{"4411 Hz edges strayed within the budget", 4411, 100, 0, true},
                                           SStrayCase{"a bit a fifth late still reads", 16000, 0, 20, true},
                                           SStrayCase{"a bit a third late breaks the pattern", 16000, 0, 33, false}),
                         CaseName());

TEST(WireReceiver, PatternsFollowEachOtherAfterTheirStops) {
    const std::vector<uint8_t> one = {0x5A}, two = {0xA5, 0x91};
    devnodes::CWireReceiver receiver({16000}, 0.10);
    const auto onTime = [](size_t) { return int64_t{0}; };
    Send(receiver, two, 16000, Send(receiver, one, 16000, 0, onTime) + 62500, onTime);
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, one);
    EXPECT_EQ(frames[1].bytes, two);
    EXPECT_TRUE(receiver.Empty());
}

TEST(WireReceiver, APatternWithoutItsStopIsNone) {
    devnodes::CWireReceiver receiver({16000}, 0.10);
    const std::vector<SWireEdge> edges = WireEdges(kEntry.data(), kEntry.size(), 16000);
    for (size_t i = 0; i + 2 < edges.size(); ++i) receiver.Edge(edges[i].atNs, edges[i].level);
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].broken, "no stop");
}

struct SCutCase {
    const char* what;
    size_t edge;       // the edge that came too late
    int latePercent;   // by this share of a bit
    bool started;      // the board set the edge (else it held the line for the break instead)
};

class WireCut : public ::testing::TestWithParam<SCutCase> {};

// What the board does with an edge beyond its budget: a break at once (the
// line high for three bits), a rest, and the whole pattern again.
TEST_P(WireCut, ACutPatternIsRefusedAndTheNextOneRead) {
    const SCutCase& c = GetParam();
    const int64_t bit = 62500;
    const std::vector<SWireEdge> edges = WireEdges(kEntry.data(), kEntry.size(), 16000);
    const size_t cut = c.edge;
    devnodes::CWireReceiver receiver({16000}, 0.10);
    for (size_t i = 0; i < cut; ++i) receiver.Edge(edges[i].atNs, edges[i].level);
    int64_t at = edges[cut].atNs + bit * c.latePercent / 100;
    int level = cut ? edges[cut - 1].level : 0;
    if (c.started) receiver.Edge(at, level = edges[cut].level);
    at += 1000;
    if (!level) receiver.Edge(at, 1);
    at += 3 * bit;
    receiver.Edge(at, 0);
    Send(receiver, kEntry, 16000, at + 4 * bit, [](size_t) { return int64_t{0}; });
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_GE(frames.size(), 2u);
    for (size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_NE(frames[i].broken, "") << "a cut pattern must not reach the chip";
    EXPECT_EQ(frames.back().broken, "");
    EXPECT_EQ(frames.back().bytes, kEntry);
}

INSTANTIATE_TEST_SUITE_P(Cases, WireCut,
                         ::testing::Values(SCutCase{"a rise in the middle", 40, 30, true},
                                           SCutCase{"a fall in the middle", 61, 30, true},
                                           SCutCase{"a fall long enough to look like a stop", 61, 60, true},
                                           SCutCase{"the last bit's fall", 255, 30, true},
                                           SCutCase{"the stop's rise", 256, 30, true},
                                           SCutCase{"the stop's fall, which looked complete", 257, 95, true},
                                           SCutCase{"the stop's fall, not started", 257, 60, false}),
                         CaseName());

TEST(WireReceiver, ARateOutsideTheToleranceIsNotLockedOnto) {
    const std::vector<uint8_t> pattern = {0x12, 0x34};
    devnodes::CWireReceiver receiver({16000, 4411}, 0.10);
    Send(receiver, pattern, 20000, 0, [](size_t) { return int64_t{0}; });
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].value, 20000) << "a chip listening at 16000 must not take a 20 kHz pattern";
    EXPECT_EQ(frames[0].bytes, pattern);
}

}  // namespace
