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
    std::vector<__SKVProgramBlock> storage(c.blocks.size());
    std::vector<const __SKVProgramBlock*> blocks;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
        std::snprintf(storage[i].name, sizeof storage[i].name, "b%zu", i);
        storage[i].start = c.blocks[i].start;
        storage[i].length = c.blocks[i].length;
        blocks.push_back(&storage[i]);
    }
    const ImagePlan plan = KVPlanImage(blocks, c.withMap ? map : nullptr);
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

}  // namespace
