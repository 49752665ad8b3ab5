/*
 * Checks that the extension of a path decides how a program file is loaded, and what the caller
 * gets back when loading fails. A table-driven test writes each case's content under the case's
 * name in a temporary folder, loads it and compares the result code and the block count. A second
 * test calls the extension and format helpers directly on plain strings, with no file behind them.
 */
#include "omniburn/core/ProgramFileLoading.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

struct Case {
    const char* what;
    const char* name;
    const char* content;
    int result;
    // Compared only when result is 0, so the failing cases just carry 0 here.
    int blocks;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class ProgramFileLoading : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramFileLoading, TheExtensionChoosesTheFormat) {
    const Case& c = GetParam();
    TempDir dir;
    // A non-null junk value: the null check on the failure path passes only if the loader clears
    // the output pointer itself. The test does not dereference it.
    ProgramFile* file = reinterpret_cast<ProgramFile*>(1);
    EXPECT_EQ(KVLoadProgramFile(dir.Write(c.name, c.content), &file), c.result);
    if (c.result != 0) {
        EXPECT_EQ(file, nullptr);
        return;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(PF_GetBlockCount(file), c.blocks);
    PF_Close(file);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFileLoading, ::testing::Values(
    Case{"raw image", "image.bin", "abcd", 0, 1},
    Case{"Intel HEX", "image.hex", ":0100000041BE\n:0100010042BC\n:00000001FF\n", 0, 2},
    Case{"upper case extension loads nothing", "FIRMWARE.QMF", "QMF", KV_PF_INVALID_HANDLE, 0},
    Case{"unknown extension loads nothing", "image.txt", "abcd", KV_PF_INVALID_HANDLE, 0},
    Case{"no extension", "image", "abcd", KV_PF_LOAD_FAILED, 0},
    Case{"a dot in the folder is no extension", "v1.2/image", "abcd", KV_PF_LOAD_FAILED, 0},
    Case{"the loader's own code", "broken.hex", ":0100000041BF\n", KV_PF_INVALID_FILE, 0},
    Case{"a damaged qmf file", "broken.qmf", "QMF", KV_PF_INVALID_FILE, 0}), CaseName());

TEST(ProgramFileFormat, NamesAndExtensions) {
    EXPECT_EQ(KVProgramFileFormat("/a.b/c.qmf"), ProgramFileFormat::Qmf);
    EXPECT_EQ(KVProgramFileFormat("c.hex"), ProgramFileFormat::Hex);
    EXPECT_EQ(KVProgramFileFormat("c.bin"), ProgramFileFormat::Bin);
    // Extensions are matched by exact case, so Bin is not bin.
    EXPECT_EQ(KVProgramFileFormat("c.Bin"), ProgramFileFormat::None);
    EXPECT_STREQ(KVProgramFileFormatName(ProgramFileFormat::Qmf), "qmf");
    std::string extension;
    EXPECT_TRUE(KVFileExtension("archive.tar.gz", extension));
    EXPECT_EQ(extension, "gz");
    // A trailing dot counts as having an extension, though an empty one, unlike a name with no dot
    // at all.
    EXPECT_TRUE(KVFileExtension("trailing.", extension));
    EXPECT_EQ(extension, "");
}

}  // namespace
