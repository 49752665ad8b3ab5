// One chip's image: a copy of the loaded file with its bytes patched, the
// loaded file left as it was.
#include "omniburn/core/serial/NumberedImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "omniburn/core/image/ProgramFile.h"

namespace {

// Three blocks: A at 0x00-0x0F, B at 0x10-0x1F and an unnamed one at 0x40-0x47. In A and B each
// byte equals its address, so a patched byte stands out; nothing lies from 0x20 to 0x3F.
struct Loaded {
    programfile::Owned file{programfile::Create()};
    Loaded() {
        std::vector<uint8_t> a(16), b(16), c(8);
        for (int i = 0; i < 16; ++i) a[i] = uint8_t(i), b[i] = uint8_t(0x10 + i);
        for (int i = 0; i < 8; ++i) c[i] = uint8_t(0x80 + i);
        EXPECT_EQ(PF_AddBlock(file.get(), "A", 0x00, 16, a.data()), 0);
        EXPECT_EQ(PF_AddBlock(file.get(), "B", 0x10, 16, b.data()), 0);
        EXPECT_EQ(PF_AddBlock(file.get(), "", 0x40, 8, c.data()), 0);
    }
    // Returns a value, so it can only use EXPECT: a failing ASSERT would need a void function.
    std::vector<uint8_t> Bytes(ProgramFile* f, uint32_t address, uint32_t count) const {
        std::vector<uint8_t> bytes(count);
        EXPECT_EQ(PF_Read(f, address, count, bytes.data()), 0);
        return bytes;
    }
};

TEST(NumberedImage, PatchesACopyAndSharesTheBlocksItLeaves) {
    Loaded loaded;
    NumberedImage image;
    std::string problem;
    ASSERT_TRUE(image.CopyOf(loaded.file.get(), problem)) << problem;
    // 0x0E and 0x0F are the last two bytes of A, 0x10 and 0x11 the first two of B, so one patch
    // has to be split over both.
    ASSERT_TRUE(image.Patch(0x0E, {0xA1, 0xA2, 0xA3, 0xA4})) << "across two blocks";
    ProgramFile* copy = image.File();
    EXPECT_EQ(loaded.Bytes(copy, 0x0C, 8), (std::vector<uint8_t>{0x0C, 0x0D, 0xA1, 0xA2, 0xA3, 0xA4, 0x12, 0x13}));
    EXPECT_EQ(loaded.Bytes(loaded.file.get(), 0x0C, 8),
              (std::vector<uint8_t>{0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13}))
        << "the loaded file is never patched";
    EXPECT_FALSE(PF_IsModified(loaded.file.get()));
    ASSERT_EQ(copy->blockCount, 3u);
    // Compares the pointers, not the bytes: a patched block has data of its own, an untouched one
    // points at the loaded file's, which must therefore stay alive while the copy is read.
    EXPECT_NE(copy->blocks[0].data, loaded.file->blocks[0].data);
    EXPECT_NE(copy->blocks[1].data, loaded.file->blocks[1].data);
    EXPECT_EQ(copy->blocks[2].data, loaded.file->blocks[2].data) << "an untouched block is not copied";
    EXPECT_STREQ(copy->blocks[1].name, "B");
    EXPECT_EQ(0, std::memcmp(copy->header, loaded.file->header, sizeof copy->header));

    ASSERT_TRUE(image.Patch(0x0F, {0xB0})) << "a block copied before is patched in place";
    // 0xA1 from the first patch is still there, so patches add up and do not start from the loaded
    // bytes again.
    EXPECT_EQ(loaded.Bytes(copy, 0x0E, 2), (std::vector<uint8_t>{0xA1, 0xB0}));
}

TEST(NumberedImage, RefusesAPatchWhereTheImageHoldsNoBytes) {
    Loaded loaded;
    NumberedImage image;
    std::string problem;
    ASSERT_TRUE(image.CopyOf(loaded.file.get(), problem));
    // The patch covers 0x1E-0x21, and only its first two bytes are in B. The whole range is
    // checked before anything is written.
    EXPECT_FALSE(image.Patch(0x1E, {1, 2, 3, 4})) << "past block B, before the third";
    EXPECT_EQ(loaded.Bytes(image.File(), 0x1E, 2), (std::vector<uint8_t>{0x1E, 0x1F})) << "nothing of it written";
    // The third block ends at 0x47, so this is the first address after it.
    EXPECT_FALSE(image.Patch(0x48, {1}));
}

}  // namespace
