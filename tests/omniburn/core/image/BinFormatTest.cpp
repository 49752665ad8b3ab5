// Raw images: the whole file as one block at address 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "shared/KVProgramFile.h"
#include "tests/omniburn/core/image/RomFileSupport.h"

namespace {

// The parameter serves as both the size in bytes and the random seed, so a failing size can be
// repeated by itself.
class BinImages : public ::testing::TestWithParam<size_t> {};

TEST_P(BinImages, LoadAsOneBlockAtZero) {
    std::mt19937 random{unsigned(GetParam())};
    TempDir dir;
    const std::string image = RandomBytes(random, GetParam());
    Loaded loaded = Load(PF_LoadBin, dir.Write("image.bin", image));
    ASSERT_EQ(loaded.result, 0);
    ProgramFile* file = loaded.file.get();
    EXPECT_EQ(BlocksOf(file), (std::vector<BlockImage>{{"", 0, image}}));
    std::string header(528, '\0');
    // The explicit length 6 is needed because the literal contains zero bytes; without it the
    // string would end after QMF. The rest of the 528 bytes stays zero.
    header.replace(0, 6, std::string("QMF\0\x20\0", 6));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file->header), 528), header) << "no ID, mask or trailing data";
    EXPECT_EQ(KVTrailingLength(file), 0u);
    EXPECT_FALSE(PF_IsModified(file));
}

// Size 0 must still give one block, with no bytes in it; 3 << 20 is 3145728 bytes.
INSTANTIATE_TEST_SUITE_P(BinFormat, BinImages, ::testing::Values(0, 1, 70001, 3 << 20));

// A file's size is no promise: /proc files say 0 and have content.
TEST(BinFormat, AFileIsReadToItsEndWhateverItsSizeSays) {
    const std::string path = "/proc/self/cmdline";
    // Confirms the premise: if a real size were reported here, the test would prove nothing.
    ASSERT_EQ(std::filesystem::file_size(path), 0u);
    Loaded loaded = Load(PF_LoadBin, path);
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(BlocksOf(loaded.file.get()), (std::vector<BlockImage>{{"", 0, TempDir::Read(path)}}));
    // Keeps the comparison above from passing on two empty reads.
    EXPECT_FALSE(TempDir::Read(path).empty());
}

TEST(BinFormat, UnreadablePathsFailToLoad) {
    TempDir dir;
    EXPECT_EQ(Load(PF_LoadBin, dir.File("absent.bin")).result, KV_PF_LOAD_FAILED);
    // On Linux a folder can be opened for reading and fail only at the read, so this covers more
    // than an absent file does.
    std::filesystem::create_directory(dir.File("folder.bin"));
    EXPECT_EQ(Load(PF_LoadBin, dir.File("folder.bin")).result, KV_PF_LOAD_FAILED);
}

}  // namespace
