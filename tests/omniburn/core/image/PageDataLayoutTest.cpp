/*
 * Parses a hand-made page buffer with KVPageGroups and checks the group fields, their data
 * pointers and which bytes of the page a caller may reach. ThreeGroups gives each test its own
 * buffer, so writing through one does not disturb another.
 */
#include "omniburn/core/image/PageDataLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three groups as a page lays them out: 2 bytes at 0x1F80, none at
// 0x80000001, 3 bytes at 0x00ABCDEF; page bytes are 0xEE.
std::vector<uint8_t> ThreeGroups() {
    // A group is a page byte, a size, four address bytes with the lowest first, the data, then as
    // many page bytes as data. It takes 6 + 2 * size bytes: 10 from offset 4, 6 from offset 14, 12
    // from offset 20.
    return {0xEE, 0xEE, 0xEE, 0xEE,
            0xEE, 2, 0x80, 0x1F, 0x00, 0x00, 0x11, 0x22, 0xEE, 0xEE,
            0xEE, 0, 0x01, 0x00, 0x00, 0x80,
            0xEE, 3, 0xEF, 0xCD, 0xAB, 0x00, 0x33, 0x44, 0x55, 0xEE, 0xEE, 0xEE};
}

TEST(PageDataLayout, GroupsReadBackFieldByField) {
    std::vector<uint8_t> buffer = ThreeGroups();
    const std::vector<PageGroup> groups = KVPageGroups(buffer.data(), 3);
    ASSERT_EQ(groups.size(), 3u);
    struct Expected { size_t offset; uint32_t address; uint32_t size; };
    const Expected expected[] = {{4, 0x1F80, 2}, {14, 0x80000001, 0}, {20, 0x00ABCDEF, 3}};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(groups[k].offset, expected[k].offset);
        EXPECT_EQ(groups[k].address, expected[k].address);
        EXPECT_EQ(groups[k].size, expected[k].size);
        // Data points into the caller's buffer, so the groups are usable only while it lives.
        EXPECT_EQ(groups[k].data, buffer.data() + expected[k].offset + 6);
    }
    EXPECT_EQ(std::vector<uint8_t>(groups[0].data, groups[0].data + 2), (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_EQ(std::vector<uint8_t>(groups[2].data, groups[2].data + 3), (std::vector<uint8_t>{0x33, 0x44, 0x55}));
    EXPECT_EQ(KVPageGroupRecordSize(3), 12u);
}

TEST(PageDataLayout, WritingDataLeavesThePageBytesAlone) {
    std::vector<uint8_t> buffer = ThreeGroups();
    for (const PageGroup& group : KVPageGroups(buffer.data(), 3))
        for (uint32_t i = 0; i < group.size; ++i) group.data[i] = 0x00;
    std::vector<uint8_t> expected = ThreeGroups();
    // Data starts 6 bytes into a group: 4 + 6 = 10 and 20 + 6 = 26.
    for (size_t at : {10, 11, 26, 27, 28}) expected[at] = 0x00;
    EXPECT_EQ(buffer, expected);
}

TEST(PageDataLayout, OnlyTheCountedGroupsAreRead) {
    std::vector<uint8_t> buffer = ThreeGroups();
    EXPECT_EQ(KVPageGroups(buffer.data(), 1).size(), 1u);
    EXPECT_TRUE(KVPageGroups(buffer.data(), 0).empty());
    // A negative count and a null buffer both give no groups.
    EXPECT_TRUE(KVPageGroups(buffer.data(), -2).empty());
    EXPECT_TRUE(KVPageGroups(nullptr, 3).empty());
}

}  // namespace
