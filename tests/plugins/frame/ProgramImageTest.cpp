#include "plugins/frame/ProgramImage.h"

#include <gtest/gtest.h>

#include "tests/plugins/frame/HandMadeFile.h"

namespace {

// Runs 0x10..0x17 and 0x20..0x23, from blocks in the other order.
CKVProgramImage TwoRuns() {
    HandMadeFile file({{0x20, {9, 10, 11, 12}}, {0x10, {1, 2, 3, 4, 5, 6, 7, 8}}});
    CKVProgramImage image;
    std::string problem;
    EXPECT_TRUE(CKVProgramImage::FromFile(file.Get(), image, problem)) << problem;
    return image;
}

TEST(ProgramImage, ReadsOnlyWhatOneRunHoldsWhole) {
    const CKVProgramImage image = TwoRuns();
    EXPECT_EQ(image.First(), 0x10u);
    EXPECT_EQ(image.End(), 0x24u);
    EXPECT_EQ(image.Bytes(), 12u);
    struct Case {
        uint64_t address;
        uint32_t count;
        bool held;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0x10, 8, true, {1, 2, 3, 4, 5, 6, 7, 8}},
        {0x16, 2, true, {7, 8}},
        {0x17, 2, false, {}},  // into the gap
        {0x0F, 1, false, {}},
        {0x20, 4, true, {9, 10, 11, 12}},
        {0x23, 2, false, {}},  // past the end
        {0x1C, 0, true, {}},   // nothing is always held
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.count, 0xEE);
        EXPECT_EQ(image.Holds(c.address, c.count), c.held) << std::hex << c.address;
        EXPECT_EQ(image.Read(c.address, c.count, bytes.data()), c.held) << std::hex << c.address;
        if (c.held) {
            EXPECT_EQ(bytes, c.bytes) << std::hex << c.address;
        }
    }
}

TEST(ProgramImage, AHandleThatIsNoProgramFileIsRefused) {
    CKVProgramImage image;
    std::string problem;
    EXPECT_FALSE(CKVProgramImage::FromFile(nullptr, image, problem));
    EXPECT_EQ(problem, "The program file handle is not valid");
    ProgramFile stranger{};
    EXPECT_FALSE(CKVProgramImage::FromFile(&stranger, image, problem));
}

TEST(ProgramImage, OneBlockOfTheHostsWalk) {
    const uint8_t data[3] = {7, 8, 9};
    const CKVProgramImage image = CKVProgramImage::OfBlock(0x100, 3, data);
    ASSERT_EQ(image.Runs().size(), 1u);
    EXPECT_EQ(image.Runs()[0].start, 0x100u);
    EXPECT_EQ(image.Runs()[0].bytes, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_TRUE(CKVProgramImage::OfBlock(0x100, 0, data).Empty());
}

}  // namespace
