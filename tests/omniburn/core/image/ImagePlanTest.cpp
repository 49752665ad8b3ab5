// Where a file's blocks fall in a plug-in's memory map.
#include <gtest/gtest.h>

#include <cstring>

#include "omniburn/core/image/ImagePlan.h"
#include "tests/support/CaseName.h"

namespace {

struct Block {
    uint32_t start, length;
};

struct PlanCase {
    const char* what;
    std::vector<Block> blocks;
    bool withMap;
    std::vector<std::vector<std::string>> regions;  // per block
    // Index of the first block that leaves the map, or -1 when the blocks fit; the two values
    // below are then 0.
    int outsideBlock;
    uint32_t outsideStart, outsideLength;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.what; }

class ImagePlanCases : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ImagePlanCases, NamesTheRegionsAndTheFirstStretchOutside) {
    const PlanCase& c = GetParam();
    // The 912x's map: two touching pairs of regions, and a gap after them.
    const __SKVMemoryMapEntry map[] = {{"Code0", 0, 8064}, {"Trim0", 8064, 128}, {"Code1", 8192, 8064},
                                       {"Trim1", 16256, 128}, {"Far", 0x10000, 16}, {"", 0, 0}};
    // Only name, start and length are filled in below: a plan is made from where the blocks lie,
    // not from their bytes.
    std::vector<__SKVProgramBlock> blocks(c.blocks.size());
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        // The names b0, b1 and so on keep the blocks apart. Unnamed neighbours could be merged
        // into one write, and the index-by-index comparison below would no longer hold.
        std::snprintf(blocks[i].name, sizeof blocks[i].name, "b%zu", i);
        blocks[i].start = c.blocks[i].start;
        blocks[i].length = c.blocks[i].length;
    }
    // The map goes in without a count, so its last entry, with an empty name and no length, marks
    // the end. A null pointer means there is no map.
    const ImagePlan plan = KVPlanImage(blocks.data(), blocks.size(), c.withMap ? map : nullptr);
    // Has to stop the test on a mismatch, since the loop uses the index of a write for the case's
    // blocks and regions as well.
    ASSERT_EQ(plan.writes.size(), c.blocks.size());
    for (size_t i = 0; i < plan.writes.size(); ++i) {
        EXPECT_EQ(plan.writes[i].block, static_cast<int>(i));
        EXPECT_EQ(plan.writes[i].name, "b" + std::to_string(i));
        EXPECT_EQ(plan.writes[i].start, c.blocks[i].start);
        EXPECT_EQ(plan.writes[i].length, c.blocks[i].length);
        EXPECT_EQ(plan.writes[i].regions, c.regions[i]) << "block " << i;
    }
    EXPECT_EQ(plan.Fits(), c.outsideBlock < 0);
    EXPECT_EQ(plan.outsideBlock, c.outsideBlock);
    EXPECT_EQ(plan.outsideStart, c.outsideStart);
    EXPECT_EQ(plan.outsideLength, c.outsideLength);
}

// The touching regions end at 16256 + 128 = 16384. A block of 100 bytes at 16300 runs to 16400, so
// 16 bytes from 16384 on lie outside. The block across the gap still lists Far, but the stretch
// reported stops where Far begins. At 0xFFFFFFF0 a length of 16 ends at 2^32, which is 0 in 32
// bits; the block must still count as outside. An empty block covers no address and so fits
// anywhere.
INSTANTIATE_TEST_SUITE_P(Cases, ImagePlanCases, ::testing::Values(
    PlanCase{"the 912x sample spans code and trim", {{0, 8192}}, true, {{"Code0", "Trim0"}}, -1, 0, 0},
    PlanCase{"one block inside one region", {{100, 10}}, true, {{"Code0"}}, -1, 0, 0},
    PlanCase{"across both halves", {{8000, 300}}, true, {{"Code0", "Trim0", "Code1"}}, -1, 0, 0},
    PlanCase{"past the end of the map", {{16300, 100}}, true, {{"Trim1"}}, 0, 16384, 16},
    PlanCase{"into a gap and out again", {{16380, 0x10000 - 16380 + 4}}, true, {{"Trim1", "Far"}}, 0, 16384,
             0x10000 - 16384},
    PlanCase{"the first stretch outside is named", {{0, 4}, {0x20000, 8}, {0x30000, 8}}, true,
             {{"Code0"}, {}, {}}, 1, 0x20000, 8},
    PlanCase{"an empty block fits", {{0x20000, 0}}, true, {{}}, -1, 0, 0},
    PlanCase{"at the top of the address space", {{0xFFFFFFF0u, 16}}, true, {{}}, 0, 0xFFFFFFF0u, 16},
    PlanCase{"no map holds nothing", {{0, 4}}, false, {{}}, 0, 0, 4}), CaseName());

// Unnamed blocks that follow one another in address and regions are one write.
struct RunCase {
    const char* what;
    std::vector<std::pair<const char*, Block>> blocks;  // name and place
    std::vector<std::string> writes;
};
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.what; }

class ImagePlanRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(ImagePlanRuns, MergeWhatGoesOn) {
    const __SKVMemoryMapEntry map[] = {{"Code0", 0, 8064}, {"Trim0", 8064, 128}, {"", 0, 0}};
    std::vector<__SKVProgramBlock> blocks(GetParam().blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::snprintf(blocks[i].name, sizeof blocks[i].name, "%s", GetParam().blocks[i].first);
        blocks[i].start = GetParam().blocks[i].second.start;
        blocks[i].length = GetParam().blocks[i].second.length;
    }
    std::vector<std::string> writes;
    // The range is a data member of the temporary plan, so the loop keeps the whole plan alive
    // until it ends.
    for (const PlannedWrite& write : KVPlanImage(blocks.data(), blocks.size(), map).writes)
        writes.push_back(KVPlannedWriteText(write));
    EXPECT_EQ(writes, GetParam().writes);
}

// Three records of 16 bytes from 0 meet at 16 and 32 and become one write of 48 bytes; the address
// printed last, 0x2F, is included. A start of 17 after an end of 16 breaks the run. So does 8048 +
// 16 = 8064, where the addresses touch but Trim0 begins, and so does a block that lies below the
// one before it. The named block does not join its neighbour, while the unnamed ones after it
// still merge.
INSTANTIATE_TEST_SUITE_P(Cases, ImagePlanRuns, ::testing::Values(
    RunCase{"records of one region", {{"", {0, 16}}, {"", {16, 16}}, {"", {32, 16}}},
            {"would write blocks 0-2 0x00000000-0x0000002F (48 bytes) into Code0"}},
    RunCase{"one record alone", {{"", {0, 16}}}, {"would write block 0 \"\" 0x00000000-0x0000000F (16 bytes) into Code0"}},
    RunCase{"a gap", {{"", {0, 16}}, {"", {17, 16}}},
            {"would write block 0 \"\" 0x00000000-0x0000000F (16 bytes) into Code0",
             "would write block 1 \"\" 0x00000011-0x00000020 (16 bytes) into Code0"}},
    RunCase{"into the next region", {{"", {8048, 16}}, {"", {8064, 16}}},
            {"would write block 0 \"\" 0x00001F70-0x00001F7F (16 bytes) into Code0",
             "would write block 1 \"\" 0x00001F80-0x00001F8F (16 bytes) into Trim0"}},
    RunCase{"named blocks stay apart", {{"boot", {0, 16}}, {"", {16, 16}}, {"", {32, 16}}},
            {"would write block 0 \"boot\" 0x00000000-0x0000000F (16 bytes) into Code0",
             "would write blocks 1-2 0x00000010-0x0000002F (32 bytes) into Code0"}},
    RunCase{"out of order", {{"", {16, 16}}, {"", {0, 16}}},
            {"would write block 0 \"\" 0x00000010-0x0000001F (16 bytes) into Code0",
             "would write block 1 \"\" 0x00000000-0x0000000F (16 bytes) into Code0"}}),
    CaseName());

}  // namespace
