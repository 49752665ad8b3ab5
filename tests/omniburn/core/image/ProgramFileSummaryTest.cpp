// The description of a file without its image says what the load says: the
// same result, reason, blocks, ID, mask and digest, for every format.
#include <gtest/gtest.h>

#include <cstring>

#include "omniburn/core/image/ProgramFileLoading.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "omniburn/core/image/ProgramFileSummary.h"
#include "shared/KVProgramFile.h"
#include "tests/omniburn/core/image/RomFileSupport.h"
#include "tests/support/CaseName.h"

namespace {

// No expected result is stored: what the load gives for the same file is the expectation, so a new
// case needs only a name and content.
struct SummaryCase {
    const char* what;
    std::string name;
    std::string content;
};
void PrintTo(const SummaryCase& c, std::ostream* out) { *out << c.what; }

// Ends each record with a plain LF. Strings that are not records pass through as they are, which
// lets a case put text after the end record.
std::string Hex(std::initializer_list<std::string> records) {
    std::string text;
    for (const std::string& record : records) text += record + "\n";
    return text;
}

QmfImage NamedImage() {
    QmfImage image;
    // Replaces six characters by six, so the length of the ID does not change.
    image.id.replace(0, 6, "0x4631");
    image.mask[0] = image.mask[3] = 1;
    image.blocks = {{"boot", 0x100, "abcd"}, {"", 0x8000, "ef"}, {"main", 0x10, std::string(300, 'm')}};
    image.trailing = "tail";
    return image;
}

class ProgramFileSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ProgramFileSummary, SaysWhatTheLoadSays) {
    TempDir dir;
    const std::string path = dir.Write(GetParam().name, GetParam().content);
    ProgramFile* raw = nullptr;
    std::string sha256;
    const int loaded = KVLoadProgramFile(path, &raw, &sha256);
    // Copied before the summary runs, because the next call may replace the reason; comparing
    // afterwards would set the summary's text against itself.
    const std::string loadProblem = KVProgramFileProblem();
    // Takes ownership at once, so the file is released on each way out of the test, including a
    // failed assertion.
    ProgramFilePtr file(raw);

    KVProgramFileSummary summary;
    // Stops here when the codes differ, since the checks below assume that both calls succeeded or
    // both failed.
    ASSERT_EQ(KVSummarizeProgramFile(path, summary), loaded);
    EXPECT_EQ(KVProgramFileProblem(), loadProblem);
    if (loaded != 0) {
        // A failed summary must not hand out the blocks it met before the error.
        EXPECT_TRUE(summary.blocks.empty());
        return;
    }
    EXPECT_EQ(summary.sha256, sha256);
    uint8_t idInfo[512];
    PF_GetIdInfo(file.get(), idInfo);
    // Compares the whole 512-byte ID and mask area, padding included.
    EXPECT_EQ(std::memcmp(summary.idInfo, idInfo, sizeof idInfo), 0);
    // Asserted rather than expected, because the loop indexes both lists by the file's count.
    ASSERT_EQ(summary.blocks.size(), file->blockCount);
    // Blocks are compared index by index, so the summary must list them in the file's own order,
    // not sorted by address.
    for (size_t i = 0; i < file->blockCount; ++i) {
        EXPECT_EQ(summary.blocks[i].start, file->blocks[i].start) << i;
        EXPECT_EQ(summary.blocks[i].length, file->blocks[i].length) << i;
        // Names come from the summary's Name(i), not from the block entry as start and length do.
        EXPECT_EQ(summary.Name(i), file->blocks[i].name) << i;
    }
}

// Failing inputs belong here as much as good ones, since the result code and the reason are
// compared too. The overlap case covers 0x10 to 0x13 and then returns to 0x12; the one past the
// last address puts two bytes at 0xFFFFFFFF.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramFileSummary, ::testing::Values(
    SummaryCase{"HEX records in and out of order, with pages and an empty record", "image.hex",
                Hex({HexRecord(0, 0x10, "ab"), HexRecord(0, 0, "cd"), HexRecord(4, 0, "\x12\x34"),
                     HexRecord(0, 0xFFFF, "ef"), HexRecord(0, 0x20, ""), ":00000001FF", "after the end"})},
    SummaryCase{"HEX overlapping an earlier record", "overlap.hex",
                Hex({HexRecord(0, 0x10, "abcd"), HexRecord(0, 0x20, "x"), HexRecord(0, 0x12, "x"), ":00000001FF"})},
    SummaryCase{"HEX cut short", "cut.hex", Hex({HexRecord(0, 0x10, "abcd")})},
    SummaryCase{"HEX past the last address", "top.hex",
                Hex({HexRecord(4, 0, "\xFF\xFF"), HexRecord(0, 0xFFFF, "ab"), ":00000001FF"})},
    SummaryCase{"HEX with a bad checksum", "bad.hex", ":0100000041BF\n:00000001FF\n"},
    SummaryCase{"a .qmf with names, ID, mask and trailing data", "image.qmf", WithDigest(QmfBody(NamedImage()))},
    SummaryCase{"a damaged .qmf", "damaged.qmf", WithDigest(QmfBody(NamedImage())) + "x"},
    SummaryCase{"a .bin", "image.bin", std::string(70000, 'b')},
    SummaryCase{"an extension no loader takes", "IMAGE.HEX", ":00000001FF\n"},
    SummaryCase{"no extension", "image", ":00000001FF\n"}),
    CaseName());

}  // namespace
