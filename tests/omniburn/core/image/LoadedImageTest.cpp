// The loaded image: what a load keeps, what a failed one leaves, and the save of an edit.
#include <gtest/gtest.h>

#include <cstring>

#include "omniburn/core/image/LoadedImage.h"
#include "shared/common/TextConvert.h"
#include "tests/omniburn/core/image/TestQmf.h"
#include "tests/support/TempDir.h"

namespace {

// sha256 of the four bytes "abcd".
const char* kAbcdSha256 = "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589";

// GoogleTest builds a new fixture for each test, so a test starts with an empty image and a
// temporary folder of its own.
class LoadedImageTest : public ::testing::Test {
protected:
    std::string Qmf(const std::string& name, const std::vector<TestBlock>& blocks, const std::string& id) {
        const std::string path = dir.File(name);
        WriteTestQmf(path, blocks, id, {0, 1});
        return path;
    }
    // Reads the ID as text up to its first zero byte, so the mask behind it is not included.
    std::string IdText() const { return std::string(reinterpret_cast<const char*>(image.IdInfo())); }

    TempDir dir;
    LoadedImage image;
};

TEST_F(LoadedImageTest, KeepsTheFileItsDigestIdBlocksAndProduct) {
    EXPECT_FALSE(image.Loaded());
    const std::string path = Qmf("image.qmf", {{0x10, 8}, {0x100, 4}}, "AC9121");
    ASSERT_EQ(image.Load(KVToWide(path), 2, true), 0);
    EXPECT_TRUE(image.Loaded());
    EXPECT_EQ(image.Path(), KVToWide(path));
    EXPECT_EQ(image.Product(), 2);
    EXPECT_EQ(IdText(), "AC9121");
    // The ID takes up bytes 0 to 255 of the block, and the mask starts at 256.
    EXPECT_EQ(image.IdInfo()[256], 1) << "the mask follows the ID";
    EXPECT_EQ(image.IdInfo()[258], 0);
    ASSERT_EQ(image.Blocks().size(), 2u);
    EXPECT_EQ(image.Blocks()[1].start, 0x100u);
    EXPECT_EQ(image.Blocks()[1].length, 4u);
    EXPECT_EQ(image.Sha256().size(), 64u);
    EXPECT_FALSE(image.Modified());

    // Loads into the same object on purpose: the digest, ID and product of the first file must all
    // be replaced, not kept or mixed.
    ASSERT_EQ(image.Load(KVToWide(dir.Write("abcd.bin", "abcd")), 3, true), 0);
    EXPECT_EQ(image.Sha256(), kAbcdSha256);
    EXPECT_EQ(IdText(), "") << "a raw image carries no ID";
    EXPECT_EQ(image.Product(), 3);
}

TEST_F(LoadedImageTest, AFailedLoadLeavesTheLoadedImage) {
    const std::string path = dir.Write("abcd.bin", "abcd");
    ASSERT_EQ(image.Load(KVToWide(path), 0, true), 0);
    // Kept so that the check below can show the very same file object survived, not an equal one
    // loaded again.
    ProgramFile* file = image.File();
    // Two kinds of failure, bad content and a missing file, both asking for product 1. The product
    // must still be 0 afterwards.
    EXPECT_EQ(image.Load(KVToWide(dir.Write("bad.hex", ":0100000041BF\n")), 1, true), KV_PF_INVALID_FILE);
    EXPECT_EQ(image.Load(KVToWide(dir.File("missing.bin")), 1, true), KV_PF_LOAD_FAILED);
    EXPECT_EQ(image.File(), file);
    EXPECT_EQ(image.Path(), KVToWide(path));
    EXPECT_EQ(image.Product(), 0);
    image.Forget();
    EXPECT_FALSE(image.Loaded());
    EXPECT_EQ(image.File(), nullptr);
    EXPECT_TRUE(image.Blocks().empty());
    // Zero is a valid product, as the load above shows, so -1 stands for none.
    EXPECT_EQ(image.Product(), -1);
}

TEST_F(LoadedImageTest, ALoadWithoutIdInfoKeepsTheIdItWasMeantFor) {
    ASSERT_EQ(image.Load(KVToWide(Qmf("image.qmf", {{0, 4}}, "AC9121")), 0, true), 0);
    // With false as the last argument the file's own ID, FFFF, is not taken over and the one from
    // the first load stays.
    ASSERT_EQ(image.Load(KVToWide(Qmf("other.qmf", {{0, 4}}, "FFFF")), 0, false), 0);
    EXPECT_EQ(IdText(), "AC9121");
}

TEST_F(LoadedImageTest, SavingAnEditClearsItsMarkAndAFailedSaveKeepsIt) {
    ASSERT_EQ(image.Load(KVToWide(dir.Write("abcd.bin", "abcd")), 0, true), 0);
    const uint8_t value = 0xEE;
    // The write through the file is what sets the modified mark; the image is not told of it
    // separately.
    ASSERT_EQ(PF_Write(image.File(), 0, 1, &value), 0);
    EXPECT_TRUE(image.Modified());
    EXPECT_EQ(image.SaveQmf(KVToWide(dir.File("missing-folder/edited.qmf"))), KV_PF_SAVE_FAILED);
    EXPECT_TRUE(image.Modified()) << "the edits stay marked for another save";
    const std::string saved = dir.File("edited.qmf");
    ASSERT_EQ(image.SaveQmf(KVToWide(saved)), 0);
    EXPECT_FALSE(image.Modified());

    // A second image loads the saved file, so the bytes compared come from the disk and not from
    // the edited memory.
    LoadedImage back;
    ASSERT_EQ(back.Load(KVToWide(saved), 0, true), 0);
    uint8_t bytes[4] = {};
    ASSERT_EQ(PF_Read(back.File(), 0, 4, bytes), 0);
    // The literal is split because b, c and d are hex digits and would otherwise become part of
    // the \xEE escape.
    EXPECT_EQ(std::memcmp(bytes, "\xEE" "bcd", 4), 0);
}

TEST_F(LoadedImageTest, NothingLoadedSavesNothing) {
    EXPECT_EQ(image.SaveQmf(KVToWide(dir.File("edited.qmf"))), KV_PF_INVALID_HANDLE);
    // The refusal has to come before the target is created, so no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.File("edited.qmf")));
}

}  // namespace
