// The board's single-wire waveform against a receiver written from the
// chip's side of the line: what the board sends is what a chip reads, at
// both rates the plug-ins use, with edges strayed within the board's budget;
// a bit strayed beyond a receiver's quarter bit is no pattern.
#include <gtest/gtest.h>

#include "i2cdev/WirePattern.h"
#include "tests/fixtures/devnodes/WireReceiver.h"
#include "tests/support/CaseName.h"

namespace {

using i2cdev::SWireEdge;
using i2cdev::WireEdges;

TEST(WirePattern, ABitIsARiseThenAFallAfterAQuarterOrThreeQuarters) {
    const uint8_t byte = 0x81;  // 1000 0001
    const std::vector<SWireEdge> edges = WireEdges(&byte, 1, 16000);
    ASSERT_EQ(edges.size(), 16u);
    // 62.5 us a bit; the first starts one bit after the send begins.
    EXPECT_EQ(edges[0].atNs, 62500);
    EXPECT_EQ(edges[0].level, 1);
    EXPECT_EQ(edges[1].atNs, 62500 + 46875);  // a 1: high for three quarters
    EXPECT_EQ(edges[2].atNs, 125000);
    EXPECT_EQ(edges[3].atNs, 125000 + 15625);  // a 0: high for a quarter
    EXPECT_EQ(edges[15].atNs, 8 * 62500 + 46875);
    EXPECT_EQ(edges[15].level, 0);
    EXPECT_EQ(i2cdev::WireDurationNs(1, 16000), 9 * 62500);
}

TEST(WirePattern, EdgesOfALongPatternDoNotDrift) {
    std::vector<uint8_t> bytes(8194, 0x00);
    const std::vector<SWireEdge> edges = WireEdges(bytes.data(), bytes.size(), 4411);
    // Bit k starts at (k + 1) / 4411 s, rounded down to the nanosecond, however far in.
    const int64_t k = static_cast<int64_t>(bytes.size()) * 8 - 1;
    EXPECT_EQ(edges[2 * k].atNs, (k + 1) * 1000000000LL / 4411);
}

struct SStrayCase {
    const char* what;
    int rate;
    int strayEveryEdge;  // each edge late by (edge index % 3) * this fraction of the budget, in percent
    int lateBitPercent;  // one bit (the 20th) starts this many percent of a bit late
    bool decodes;
};

class WireAtRate : public ::testing::TestWithParam<SStrayCase> {};

TEST_P(WireAtRate, TheReceiverReadsWhatTheBoardSent) {
    const SStrayCase& c = GetParam();
    const std::vector<uint8_t> pattern = {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC3, 0x96, 0x69, 0, 0, 0, 0, 0, 0};
    const int64_t bit = 1000000000LL / c.rate, budget = bit / 5;
    devnodes::CWireReceiver receiver({16000, 4411}, 0.10);
    const std::vector<SWireEdge> edges = WireEdges(pattern.data(), pattern.size(), c.rate);
    const int64_t start = 1000000000LL;
    for (size_t i = 0; i < edges.size(); ++i) {
        int64_t late = budget * (static_cast<int64_t>(i) % 3) * c.strayEveryEdge / 200;
        if (i == 40) late = bit * c.lateBitPercent / 100;
        receiver.Edge(start + edges[i].atNs + late, edges[i].level);
    }
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 1u);
    if (!c.decodes) {
        EXPECT_FALSE(frames[0].broken.empty());
        return;
    }
    EXPECT_EQ(frames[0].broken, "");
    EXPECT_EQ(frames[0].value, c.rate);
    EXPECT_EQ(frames[0].bits, 128u);
    EXPECT_EQ(frames[0].bytes, pattern);
}

INSTANTIATE_TEST_SUITE_P(Cases, WireAtRate,
                         ::testing::Values(SStrayCase{"16 kHz on time", 16000, 0, 0, true},
                                           SStrayCase{"4411 Hz on time", 4411, 0, 0, true},
                                           SStrayCase{"16 kHz edges strayed within the budget", 16000, 100, 0, true},
                                           SStrayCase{"4411 Hz edges strayed within the budget", 4411, 100, 0, true},
                                           SStrayCase{"a bit a fifth late still reads", 16000, 0, 20, true},
                                           SStrayCase{"a bit a third late breaks the pattern", 16000, 0, 33, false}),
                         CaseName());

TEST(WireReceiver, ARestOfMoreThanTwoBitsEndsAPattern) {
    const std::vector<uint8_t> cut = {0x5A}, whole = {0x5A, 0xA5};
    devnodes::CWireReceiver receiver({16000}, 0.10);
    for (const SWireEdge& e : WireEdges(cut.data(), cut.size(), 16000)) receiver.Edge(e.atNs, e.level);
    const int64_t later = i2cdev::WireDurationNs(cut.size(), 16000) + 4 * 62500;
    for (const SWireEdge& e : WireEdges(whole.data(), whole.size(), 16000)) receiver.Edge(later + e.atNs, e.level);
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, cut);
    EXPECT_EQ(frames[1].bytes, whole);
    EXPECT_TRUE(receiver.Empty());
}

struct SCutCase {
    const char* what;
    size_t lateEdge;  // the edge that came too late
};

class WireCut : public ::testing::TestWithParam<SCutCase> {};

// What the board does with an edge beyond its budget: a break (the line
// high for two bits), a rest, and the whole pattern again.
TEST_P(WireCut, ABrokenPatternIsRefusedAndTheNextOneRead) {
    const std::vector<uint8_t> pattern = {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC0};
    const int64_t bit = 62500;
    const std::vector<SWireEdge> edges = WireEdges(pattern.data(), pattern.size(), 16000);
    devnodes::CWireReceiver receiver({16000}, 0.10);
    const size_t cut = GetParam().lateEdge;
    for (size_t i = 0; i <= cut; ++i) receiver.Edge(edges[i].atNs + (i == cut ? bit * 3 / 10 : 0), edges[i].level);
    int64_t at = edges[cut].atNs + bit * 3 / 10 + 1000;
    if (!edges[cut].level) receiver.Edge(at, 1);
    at += 2 * bit;
    receiver.Edge(at, 0);
    at += 4 * bit;
    for (const SWireEdge& e : edges) receiver.Edge(at + e.atNs, e.level);
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0].broken, "") << "a cut pattern must not reach the chip";
    EXPECT_EQ(frames[1].broken, "");
    EXPECT_EQ(frames[1].bytes, pattern);
}

INSTANTIATE_TEST_SUITE_P(Cases, WireCut,
                         ::testing::Values(SCutCase{"a rise in the middle", 40}, SCutCase{"a fall in the middle", 61},
                                           SCutCase{"the last fall", 127}),
                         CaseName());

TEST(WireReceiver, ARateOutsideTheToleranceIsNotLockedOnto) {
    const std::vector<uint8_t> pattern = {0x12, 0x34};
    devnodes::CWireReceiver receiver({16000, 4411}, 0.10);
    for (const SWireEdge& e : WireEdges(pattern.data(), pattern.size(), 20000)) receiver.Edge(e.atNs, e.level);
    const std::vector<devnodes::SWireFrame> frames = receiver.Take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].value, 20000) << "a chip listening at 16000 must not take a 20 kHz pattern";
    EXPECT_EQ(frames[0].bytes, pattern);
}

}  // namespace
