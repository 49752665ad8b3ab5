// Conversion by the target's extension: HEX to .bin as objcopy makes it,
// .qmf to .hex and back to the same bytes, records within their 64 KiB
// page, and HEX to .qmf refused at the first block too many.
#include "omniburn/core/image/ProgramFileConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "omniburn/core/image/ProgramFileExport.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "tests/omniburn/core/image/RomFileSupport.h"
#include "tests/support/CaseName.h"

namespace {

using Lines = std::vector<std::string>;

Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline leaves the CR of a CR LF ending on the line; without it, lines compare the same
        // whichever ending the file uses.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string JoinLines(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

ConvertOutcome Convert(const std::string& source, const std::string& target, ConvertOptions options = {}) {
    return KVConvertProgramFile(source, target, options);
}

// The shuffled cases stay below 64 KiB. An address record (type 04) sets the upper half of the
// address for the records after it, so shuffling a file of several pages would move data to other
// addresses.
struct BinCase {
    const char* what;
    size_t size;
    const char* layout;  // srec_cat arguments after the input, before -o
    bool shuffled;       // data records out of address order
    int fill;            // -1: the default
};

void PrintTo(const BinCase& c, std::ostream* out) { *out << c.what; }

class HexToBin : public ::testing::TestWithParam<BinCase> {};

// objcopy starts its image at the lowest address; these images start at 0.
TEST_P(HexToBin, EqualsObjcopysOutput) {
    const BinCase& c = GetParam();
    // Seeding with the size gives a case the same bytes and the same shuffle on every run.
    std::mt19937 random{unsigned(c.size)};
    TempDir dir;
    const std::string bin = dir.Write("image.bin", RandomBytes(random, c.size));
    const std::string hex = dir.File("image.hex");
    // The crop ranges cut holes into the image, which srec_cat leaves out of the HEX file; these
    // are the gaps that get filled. Range ends are exclusive, so the 70000-byte cases end at
    // 0x11000.
    RunTool("srec_cat '" + bin + "' -binary " + c.layout + " -o '" + hex + "' -intel -output_block_size=16");
    if (c.shuffled) {
        Lines lines = SplitLines(TempDir::Read(hex));
        // The shuffle leaves the last line in place, so that line has to be the end record: moved
        // up, it would end the file before the remaining data.
        ASSERT_EQ(lines.back(), ":00000001FF");
        std::shuffle(lines.begin(), lines.end() - 1, random);
        dir.Write("image.hex", JoinLines(lines));
    }
    // With -1, objcopy is told 0xFF while options.fill stays untouched below, so the comparison
    // also pins the converter's default fill.
    const uint8_t fill = c.fill < 0 ? 0xFF : uint8_t(c.fill);
    char gapFill[8];
    std::snprintf(gapFill, sizeof gapFill, "0x%02X", fill);
    RunTool(std::string("objcopy -I ihex -O binary --gap-fill ") + gapFill + " '" + hex + "' '" + dir.File("objcopy.bin") + "'");

    ConvertOptions options;
    if (c.fill >= 0) options.fill = fill;
    const ConvertOutcome outcome = Convert(hex, dir.File("ours.bin"), options);
    ASSERT_EQ(outcome.result, 0) << KVProgramFileProblem();
    // These images hold a byte at address 0, so there is no start offset to report.
    EXPECT_TRUE(outcome.notes.empty());
    const std::string ours = TempDir::Read(dir.File("ours.bin"));
    EXPECT_EQ(ours.size(), TempDir::Read(dir.File("objcopy.bin")).size());
    // Compared as a bool, so that a mismatch does not print up to 300000 bytes; the sizes are
    // compared on their own above to give a readable hint.
    EXPECT_TRUE(ours == TempDir::Read(dir.File("objcopy.bin")));
}

INSTANTIATE_TEST_SUITE_P(Cases, HexToBin, ::testing::Values(
    BinCase{"one record", 16, "", false, -1},
    BinCase{"pages past 64 KiB", 300000, "", false, -1},
    BinCase{"records out of order", 40000, "", true, -1},
    BinCase{"gaps filled with 0xFF", 70000, "-crop 0 0x1000 0x3000 0x9000 0x10100 0x11000", false, -1},
    BinCase{"gaps filled as asked", 70000, "-crop 0 0x1000 0x3000 0x9000 0x10100 0x11000", false, 0x5A},
    BinCase{"gaps and records out of order", 30000, "-crop 0 0x1000 0x3000 0x7530", true, 0}), CaseName());

TEST(HexToBin, AnImageAboveZeroStartsAtZeroAndSaysSo) {
    TempDir dir;
    const std::string hex = dir.Write("high.hex", HexRecord(0, 0x10, "AB") + "\n" + ":00000001FF\n");
    ConvertOptions options;
    options.fill = 0;
    const ConvertOutcome outcome = Convert(hex, dir.File("high.bin"), options);
    ASSERT_EQ(outcome.result, 0);
    // The two data bytes sit at 0x10, so the file has 16 fill bytes and then "AB", 18 in all. The
    // fill of 0 set above also shows up in the note's text.
    EXPECT_EQ(TempDir::Read(dir.File("high.bin")), std::string(16, '\0') + "AB");
    EXPECT_EQ(outcome.notes, (std::vector<std::string>{"the image starts at 0x00000010; the .bin file holds it from "
                                                       "address 0, the bytes before it set to 0x00"}));
}

// recordSize is the largest number of data bytes the converter may put into one HEX record.
struct RoundTrip {
    const char* what;
    unsigned recordSize;
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.what; }

class QmfToHex : public ::testing::TestWithParam<RoundTrip> {};

// Every block's bytes come back at its addresses; a block that fits in one
// record comes back as itself, in its place.
TEST_P(QmfToHex, LoadsBackToTheSameBlocksBytes) {
    std::mt19937 random(GetParam().recordSize);
    TempDir dir;
    QmfImage image = RandomQmfImage(random, 60, 300);
    // 0x2FFF0 + 40 = 0x30018: 16 bytes lie before the page boundary and 24 after it, so this block
    // needs at least two records even at 255 bytes each.
    image.blocks.push_back({"", 0x2FFF0, RandomBytes(random, 40)});  // across a 64 KiB page
    image.blocks.push_back({"", 0x7FFFFF00, RandomBytes(random, 2)});
    const std::string qmf = dir.Write("image.qmf", WithDigest(QmfBody(image)));

    ConvertOptions options;
    options.recordSize = GetParam().recordSize;
    ConvertOutcome outcome = Convert(qmf, dir.File("image.hex"), options);
    ASSERT_EQ(outcome.result, 0) << KVProgramFileProblem();
    ASSERT_EQ(outcome.notes.size(), 1u);
    // Only the start of the note is compared; the text after the "and" is left open.
    EXPECT_NE(outcome.notes[0].find("a .hex file does not hold the chip ID and its mask, 40 block names and "),
              std::string::npos)
        << outcome.notes[0];
    // The way back runs with default options, as the record size matters only when HEX is written.
    outcome = Convert(dir.File("image.hex"), dir.File("back.qmf"));
    ASSERT_EQ(outcome.result, 0) << KVProgramFileProblem();

    Loaded back = Load(PF_LoadQmf, dir.File("back.qmf"));
    ASSERT_EQ(back.result, 0);
    const std::vector<BlockImage> loaded = BlocksOf(back.file.get());
    // Index in loaded of the first block that came from the current source block. It moves on by
    // the number of records computed for each block, so one wrong count shifts the comparisons of
    // the blocks that follow.
    size_t at = 0;
    for (const BlockImage& block : image.blocks) {
        std::string bytes(block.bytes.size(), '\0');
        // Reading by address works however many records the block was split into; a block without
        // bytes is a read of 0 bytes, which has to succeed too.
        EXPECT_EQ(PF_Read(back.file.get(), block.start, uint32_t(bytes.size()), reinterpret_cast<uint8_t*>(bytes.data())),
                  0);
        EXPECT_EQ(bytes, block.bytes) << block;
        // Both limits must hold: the bytes fit the record size and do not cross the page. For the
        // block at 0x2FFF0, 0xFFF0 + 40 = 0x10018 is past 0x10000, so it is split at any record
        // size.
        const bool oneRecord = block.bytes.size() <= GetParam().recordSize && (block.start & 0xFFFF) + block.bytes.size() <= 0x10000;
        // The bound keeps a file with too few blocks from being indexed past its end; the final
        // count check reports that case.
        if (oneRecord && at < loaded.size()) {
            // The name is expected to be empty, since HEX carries none.
            EXPECT_EQ(loaded[at], (BlockImage{"", block.start, block.bytes}));
        }
        // A block becomes as many records as it takes; one without bytes, one.
        size_t records = 0;
        // Each step takes the smallest of the record size, the bytes left and the distance to the
        // next page. With 16-byte records, the block at 0x2FFF0 gives 16 + 16 + 8, so 3 records.
        // The test for records == 0 lets an empty block through once, and 64-bit addresses keep an
        // end at 0x100000000 from wrapping to 0.
        for (uint64_t a = block.start, end = a + block.bytes.size(); records == 0 || a < end; ++records)
            a += std::min<uint64_t>({GetParam().recordSize, end - a, ((a | 0xFFFF) + 1) - a});
        at += records;
    }
    // Catches surplus blocks at the end, which the loop above would not visit.
    EXPECT_EQ(at, loaded.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, QmfToHex, ::testing::Values(RoundTrip{"records of 1 byte", 1},
                                                            RoundTrip{"records of 16 bytes", 16},
                                                            RoundTrip{"records of 255 bytes", 255}),
                         CaseName());

TEST(QmfToHex, RecordsStayInTheir64KiBPageAndObjcopyReadsThem) {
    std::mt19937 random(7);
    TempDir dir;
    const std::string bytes = RandomBytes(random, 0x20040);
    Loaded file = Load(PF_LoadBin, dir.Write("image.bin", bytes));
    ASSERT_EQ(file.result, 0);
    ASSERT_EQ(KVSaveHex(file.file.get(), dir.File("image.hex").c_str(), 255), 0);
    const std::string text = TempDir::Read(dir.File("image.hex"));
    const Lines lines = SplitLines(text);
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n") << "lines end in CR LF";
    // 0x10000 = 256 records of 255 bytes and one of 256 bytes less: 1.
    EXPECT_EQ(lines[257], HexRecord(0, 0xFF00 + 0xFF, bytes.substr(0xFFFF, 1)));
    // The upper address half becomes 0x0001; the checksum is 0x100 - (2 + 4 + 1) = 0xF9.
    EXPECT_EQ(lines[258], ":020000040001F9");
    // The next page starts again with a full record of 0xFF bytes at offset 0.
    EXPECT_EQ(lines[259].substr(0, 9), ":FF000000");
    // The image starts at 0, so objcopy's output can be compared with the source bytes without an
    // offset.
    RunTool("objcopy -I ihex -O binary '" + dir.File("image.hex") + "' '" + dir.File("objcopy.bin") + "'");
    EXPECT_TRUE(TempDir::Read(dir.File("objcopy.bin")) == bytes);
}

// Records past the limit are not kept: a record that repeats an address
// there is not refused as an overlap, the count is.
TEST(HexToQmf, IsRefusedAtTheFirstBlockTooMany) {
    TempDir dir;
    // The counts are the largest that fits, one more, and one far enough past the limit to hold a
    // repeated address.
    for (const size_t records : {65535u, 65536u, 70000u}) {
        std::string text;
        for (size_t i = 0; i < records; ++i) {
            // Only the 70000 run repeats an address: its last record goes back to 0, which the
            // first record already holds. The other runs count straight up.
            const uint32_t address = i + 1 == records && records > 65536 ? 0 : uint32_t(i);
            // Written at the start of each page, upper byte first. The jump back to address 0
            // passes here too, which resets the upper half from 1 to 0; otherwise the last record
            // would land at 0x10000.
            if (address % 0x10000 == 0) text += HexRecord(4, 0, {char(address >> 24), char(address >> 16)}) + "\n";
            text += HexRecord(0, uint16_t(address), "x") + "\n";
        }
        text += ":00000001FF\n";
        const ConvertOutcome outcome = Convert(dir.Write("many.hex", text), dir.File("many.qmf"));
        if (records == 65535) {
            EXPECT_EQ(outcome.result, 0) << KVProgramFileProblem();
            continue;
        }
        // The source counts as loaded: the refusal belongs to the save side, although it comes
        // from counting the source's records.
        EXPECT_TRUE(outcome.loaded);
        EXPECT_EQ(outcome.result, KV_PF_SAVE_FAILED) << records;
        // The message gives the full count, 70000 in the last run, so counting has to go on after
        // the limit is passed.
        EXPECT_EQ(KVProgramFileProblem(),
                  "a .qmf file holds at most 65535 blocks; this file has " + std::to_string(records));
    }
}

// loaded tells the sides apart: false when the source could not be read, true when the failure
// came after that. problem is the exact text expected, and is empty for the unknown target format.
struct FailureCase {
    const char* what;
    std::string source;
    std::string content;
    std::string target;
    bool loaded;
    int result;
    std::string problem;  // "{dir}" stands for the test's folder
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

class ConvertFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConvertFailures, SayWhichSideFailedAndWhy) {
    const FailureCase& c = GetParam();
    TempDir dir;
    dir.Write("old.bin", "old");
    // Gives linked.hex a link count of 2, the number its failure message names.
    std::filesystem::create_hard_link(dir.Write("linked.hex", "old"), dir.File("other-name.hex"));
    const ConvertOutcome outcome = Convert(dir.Write(c.source, c.content), dir.File(c.target));
    EXPECT_EQ(outcome.loaded, c.loaded);
    EXPECT_EQ(outcome.result, c.result);
    std::string problem = c.problem;
    // The folder differs from run to run, so it is put in here; 5 is the length of "{dir}". Cases
    // without the marker are compared as they stand.
    if (const size_t at = problem.find("{dir}"); at != std::string::npos) problem.replace(at, 5, dir.Path().string());
    EXPECT_EQ(KVProgramFileProblem(), problem);
    // Notes describe a finished conversion, so a failed one must leave none.
    EXPECT_TRUE(outcome.notes.empty());
    EXPECT_EQ(TempDir::Read(dir.File("old.bin")), "old") << "a failed conversion keeps the previous file";
    // Checked for every case, not just the one that targets it: the content must survive the
    // refused save.
    EXPECT_EQ(TempDir::Read(dir.File("linked.hex")), "old");
}

// In both top.hex cases the last record ends at 0xFFFF0000 + 0xFFF0 + 16 = 0x100000000, one byte
// more than a 32-bit length can state. The second puts its record at 0x10 before the one at 0, so
// its data is out of address order. In bad.hex the checksum should be 0xBE, as 0x01 + 0x41 + 0xBE
// = 0x100.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertFailures, ::testing::Values(
    FailureCase{"streamed HEX cut short", "cut.hex", ":0100000041BE\n", "old.bin", false, KV_PF_INVALID_FILE,
                "the file ends after line 1 without an end record (:00000001FF); it may be cut short"},
    FailureCase{"loaded HEX with a bad line", "bad.hex", ":0100000041BF\n:00000001FF\n", "old.qmf", false,
                KV_PF_INVALID_FILE, "line 1: the checksum does not match"},
    FailureCase{"a folder that does not exist", "image.bin", "abc", "no/such/folder/image.hex", true,
                KV_PF_SAVE_FAILED, "{dir}/no/such/folder/image.hex: No such file or directory"},
    FailureCase{"streamed to a folder that does not exist", "image.hex", ":00000001FF\n", "no/such/image.bin", true,
                KV_PF_SAVE_FAILED, "{dir}/no/such/image.bin: No such file or directory"},
    FailureCase{"onto a file with another hard link", "image.bin", "abc", "linked.hex", true, KV_PF_SAVE_FAILED,
                "{dir}/linked.hex has 2 hard links; saving would break them: save under another name"},
    // Its loader could not read such a .bin back: one block, whose length has 32 bits.
    FailureCase{"streamed to a .bin that would end past 4 GiB - 1", "top.hex",
                HexRecord(4, 0, "\xFF\xFF") + "\n" + HexRecord(0, 0xFFF0, std::string(16, 'x')) + "\n:00000001FF\n",
                "old.bin", true, KV_PF_SAVE_FAILED,
                "a .bin file holds at most 4 GiB - 1 bytes; this image ends at 0x100000000"},
    FailureCase{"loaded to a .bin that would end past 4 GiB - 1", "top.hex",
                HexRecord(0, 0x10, "a") + "\n" + HexRecord(0, 0, "b") + "\n" + HexRecord(4, 0, "\xFF\xFF") + "\n" +
                    HexRecord(0, 0xFFF0, std::string(16, 'x')) + "\n:00000001FF\n",
                "old.bin", true, KV_PF_SAVE_FAILED,
                "a .bin file holds at most 4 GiB - 1 bytes; this image ends at 0x100000000"},
    FailureCase{"an unknown target format", "image.bin", "abc", "image.srec", true, KV_PF_BAD_PARAMETER, ""}),
    CaseName());

}  // namespace
