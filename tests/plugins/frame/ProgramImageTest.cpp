/*
 * Checks how a program file's blocks become an image of contiguous runs, and what can be read from
 * it. FromFile joins blocks with adjacent addresses, whatever their order in the file, and refuses
 * a handle that is no program file; OfBlock wraps a single block. A run refers to the caller's
 * bytes where they lie in one piece, so the memory behind a file or block has to outlive the
 * image.
 */
#include "plugins/frame/ProgramImage.h"

#include <gtest/gtest.h>

#include "tests/plugins/frame/HandMadeFile.h"

namespace {

// Runs 0x10..0x17 and 0x20..0x23, from blocks in the other order.
HandMadeFile g_twoRuns({{0x20, {9, 10, 11, 12}}, {0x10, {1, 2, 3, 4}}, {0x14, {5, 6, 7, 8}}});

// EXPECT_TRUE, because the ASSERT macros cannot be used in a function that returns a value. The
// file behind the image is a global, so the runs stay valid after the return.
CKVProgramImage TwoRuns() {
    CKVProgramImage image;
    std::string problem;
    EXPECT_TRUE(CKVProgramImage::FromFile(g_twoRuns.Get(), image, problem)) << problem;
    return image;
}

TEST(ProgramImage, ReadsOnlyWhatOneRunHoldsWhole) {
    // The blocks at 0x10 and 0x14 join into one run of 8 bytes and 0x20 adds 4, hence 12. End is
    // one past the last byte, 0x23.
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
        // 0xEE occurs in no expected result, so a byte that Read reports as held but does not
        // write is noticed.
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
    // Value-initialised, so its self pointer is null and not its own address.
    ProgramFile stranger{};
    EXPECT_FALSE(CKVProgramImage::FromFile(&stranger, image, problem));
}

TEST(ProgramImage, OneBlockOfTheHostsWalk) {
    const uint8_t data[3] = {7, 8, 9};
    const CKVProgramImage image = CKVProgramImage::OfBlock(0x100, 3, data);
    ASSERT_EQ(image.Runs().size(), 1u);
    EXPECT_EQ(image.Runs()[0].start, 0x100u);
    EXPECT_EQ(image.Runs()[0].bytes.data(), data) << "the host's bytes, not a copy";
    EXPECT_EQ(image.Runs()[0].bytes.size(), 3u);
    EXPECT_TRUE(CKVProgramImage::OfBlock(0x100, 0, data).Empty());
}

// Blocks whose bytes lie one after another in memory (a HEX file's records,
// as the host keeps them) are one run of the file's own bytes; blocks in
// pieces are copied into one.
TEST(ProgramImage, ARunRefersToTheFilesBytesWhereTheyAreInOnePiece) {
    std::vector<uint8_t> bytes(48);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    std::vector<__SKVProgramBlock> blocks(3);
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].start = uint32_t(0x1000 + 16 * i);
        blocks[i].length = 16;
        blocks[i].data = bytes.data() + 16 * i;
    }
    ProgramFile file{};
    // Without this FromFile would refuse the file, as it does the zeroed one above.
    file.self = &file;
    file.blocks = blocks.data();
    file.blockCount = blocks.size();
    CKVProgramImage image;
    std::string problem;
    ASSERT_TRUE(CKVProgramImage::FromFile(&file, image, problem)) << problem;
    ASSERT_EQ(image.Runs().size(), 1u);
    EXPECT_EQ(image.Runs()[0].bytes.data(), bytes.data());
    EXPECT_EQ(image.Runs()[0].bytes.size(), 48u);

    std::swap(blocks[1].data, blocks[2].data);  // the same addresses, their bytes in another order in memory
    ASSERT_TRUE(CKVProgramImage::FromFile(&file, image, problem)) << problem;
    ASSERT_EQ(image.Runs().size(), 1u);
    const CKVImageBytes& run = image.Runs()[0].bytes;
    EXPECT_NE(run.data(), bytes.data());
    // After the swap 0x1010 shows bytes 32 to 47 and 0x1020 bytes 16 to 31, so the run reads 0-15,
    // 32-47, 16-31.
    std::vector<uint8_t> expected(bytes.begin(), bytes.begin() + 16);
    expected.insert(expected.end(), bytes.begin() + 32, bytes.end());
    expected.insert(expected.end(), bytes.begin() + 16, bytes.begin() + 32);
    EXPECT_EQ(std::vector<uint8_t>(run.begin(), run.end()), expected);
}

}  // namespace
