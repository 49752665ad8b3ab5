// The demo workspace the build puts beside the programs: the product list
// and the sample images, read back with the tool's own loaders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "omniburn/core/image/ProgramFile.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

namespace {

const std::string kWorkspace = OMNIBURN_BIN_DIR "/workspace";

// The CRC-32 the chip checks: polynomial 0x04C11DB7, MSB first, initial 0.
uint32_t Crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // Each byte enters at the top of the register, so its highest bit is handled first.
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        // A set top bit is shifted out and the polynomial is XORed in. For the single byte 0x01
        // the register starts at 0x01000000, reaches 0x80000000 after seven shifts, and the eighth
        // leaves 0x04C11DB7.
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Owns a loaded file: the loaders fill in the pointer, and the destructor closes it even when a
// failed ASSERT leaves the test early.
struct Loaded {
    ProgramFile* file = nullptr;
    ~Loaded() { PF_Close(file); }
};

TEST(Samples, QmfCarriesTheChipIdAndOneBlockEndingInItsCrc) {
    Loaded qmf;
    ASSERT_EQ(PF_LoadQmf(&qmf.file, (kWorkspace + "/samples/AC912x.qmf").c_str()), 0);
    uint8_t idInfo[512];
    ASSERT_EQ(PF_GetIdInfo(qmf.file, idInfo), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(idInfo), "AC9121");
    // In the second half of the buffer just the first six bytes are nonzero, as many as "AC9121"
    // has characters.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(idInfo[256 + i] != 0, i < 6) << i;
    ASSERT_EQ(PF_GetBlockCount(qmf.file), 1);
    const __SKVProgramBlock* block = PF_GetBlock(qmf.file, 0);
    EXPECT_EQ(block->start, 0u);
    ASSERT_EQ(block->length, 8192u);
    uint32_t stored;
    // The last 4 of the 8192 bytes hold the checksum of the 8188 before them. It is read in the
    // host's byte order, so on a little-endian machine the lowest byte comes first.
    std::memcpy(&stored, block->data + 8188, 4);
    EXPECT_EQ(stored, Crc32(block->data, 8188));
}

TEST(Samples, BinAndHexHoldTheSameBytes) {
    Loaded qmf, bin, hex;
    ASSERT_EQ(PF_LoadQmf(&qmf.file, (kWorkspace + "/samples/AC912x.qmf").c_str()), 0);
    ASSERT_EQ(PF_LoadBin(&bin.file, (kWorkspace + "/samples/AC912x.bin").c_str()), 0);
    ASSERT_EQ(PF_LoadHex(&hex.file, (kWorkspace + "/samples/AC912x.hex").c_str()), 0);
    EXPECT_EQ(PF_GetBlockCount(bin.file), 1);
    EXPECT_EQ(PF_GetBlockCount(hex.file), 512);  // one block per 16-byte record
    std::vector<uint8_t> expected(8192), fromBin(8192), fromHex(8192);
    ASSERT_EQ(PF_Read(qmf.file, 0, 8192, expected.data()), 0);
    ASSERT_EQ(PF_Read(bin.file, 0, 8192, fromBin.data()), 0);
    // This one read spans all 512 hex blocks, so it also checks that they join without gaps.
    ASSERT_EQ(PF_Read(hex.file, 0, 8192, fromHex.data()), 0);
    EXPECT_EQ(fromBin, expected);
    EXPECT_EQ(fromHex, expected);
}

TEST(Samples, EveryProductNamesALibraryOfTheWorkspace) {
    int products = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kWorkspace + "/ProductList")) {
        CPrivateProfile profile;
        profile.SetFileName(KVToWide(entry.path().string()).c_str(), 1);
        const std::wstring library = profile.GetString(L"ProgramAlgorithm", L"Library", L"");
        EXPECT_TRUE(std::filesystem::exists(kWorkspace + "/" + KVToNarrow(library))) << entry.path();
        ++products;
    }
    // Without this an empty ProductList folder would pass, as the loop would check nothing.
    EXPECT_GE(products, 1);
}

}  // namespace
