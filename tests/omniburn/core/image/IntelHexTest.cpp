// Intel HEX: the records as this tool reads them, and files written by
// objcopy and srec_cat loading to exactly their source bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "omniburn/core/image/ProgramFileProblem.h"
#include "tests/omniburn/core/image/RomFileSupport.h"
#include "tests/support/CaseName.h"

namespace {

// One record with a correct checksum and its line end.
std::string Record(int type, uint16_t address, const std::string& data) { return HexRecord(type, address, data) + "\n"; }

Loaded LoadHex(const std::string& path) { return Load(PF_LoadHex, path); }

struct HexCase {
    const char* what;
    std::string text;
    int expected;
    // Compared only when the load is expected to succeed; the refused cases leave it empty.
    std::vector<BlockImage> blocks;
};

void PrintTo(const HexCase& c, std::ostream* out) { *out << c.what; }

class IntelHexRecords : public ::testing::TestWithParam<HexCase> {};

TEST_P(IntelHexRecords, LoadAsRead) {
    TempDir dir;
    Loaded loaded = LoadHex(dir.Write("case.hex", GetParam().text));
    // Stops here on a wrong result, so that blocks are never compared after a load that should
    // have failed.
    ASSERT_EQ(loaded.result, GetParam().expected);
    if (loaded.result == 0) {
        EXPECT_EQ(BlocksOf(loaded.file.get()), GetParam().blocks);
    }
}

// No data, address 0, type 01. The checksum FF brings the sum of the bytes to 0x100, whose low
// byte is 0, as in any valid record.
const std::string kEnd = ":00000001FF\n";

// A type 04 record gives the upper 16 bits: 000A puts address 0 at 0xA0000. Four bytes at
// 0xFFFFFFFC end exactly at 2^32, which must not pass for an overlap with the record at 0. In
// ":0200000041BD" the count takes in BD as data, the missing checksum reads as 0, and 02 + 41 + BD
// = 0x100 still matches. Fields are read leniently: "-1" gives FF, "0x10" gives 0x10 and "zz"
// gives 0. A count that reaches further past the line fails with KV_PF_LOAD_FAILED, not
// KV_PF_INVALID_FILE.
INSTANTIATE_TEST_SUITE_P(
    IntelHex, IntelHexRecords,
    ::testing::Values(
        HexCase{"end record alone", ":00000001FF", 0, {}},
        HexCase{"empty file", "", KV_PF_INVALID_FILE, {}},
        HexCase{"one data record", ":0100000041BE\n" + kEnd, 0, {{"", 0, "A"}}},
        HexCase{"extended linear address", ":02000004000AF0\n:0100000041BE\n" + kEnd, 0, {{"", 0xA0000, "A"}}},
        HexCase{"upper address holds until the next type 04",
                Record(4, 0, "\x12\x34") + Record(0, 0xFFFF, "A") + Record(0, 0, "B") +
                    Record(4, 0, std::string("\0\0", 2)) + Record(0, 0, "C") + kEnd,
                0,
                {{"", 0x1234FFFF, "A"}, {"", 0x12340000, "B"}, {"", 0, "C"}}},
        HexCase{"records are not merged", Record(0, 0, "AB") + Record(0, 2, "CD") + kEnd, 0,
                {{"", 0, "AB"}, {"", 2, "CD"}}},
        HexCase{"record without bytes", ":00100000F0\n:0110000041AE\n" + kEnd, 0,
                {{"", 0x1000, ""}, {"", 0x1000, "A"}}},
        HexCase{"a record that ends at the last address",
                Record(4, 0, "\xFF\xFF") + Record(0, 0xFFFC, "ABCD") + Record(4, 0, std::string(2, '\0')) +
                    Record(0, 0, "E") + kEnd,
                0, {{"", 0xFFFFFFFC, "ABCD"}, {"", 0, "E"}}},
        HexCase{"a record past the last address", Record(4, 0, "\xFF\xFF") + Record(0, 0xFFFE, "ABCD") + kEnd,
                KV_PF_INVALID_FILE, {}},
        HexCase{"a record past the last address before one at 0",
                Record(4, 0, "\xFF\xFF") + Record(0, 0xFFFE, "ABCD") + Record(4, 0, std::string(2, '\0')) +
                    Record(0, 0, "E") + kEnd,
                KV_PF_INVALID_FILE, {}},
        HexCase{"type 05 before the end", Record(5, 0, std::string(4, '\0')) + kEnd, KV_PF_FILE_FORMAT_NOT_SUPPORT, {}},
        HexCase{"type 02", Record(2, 0, "\x10\x00") + kEnd, KV_PF_FILE_FORMAT_NOT_SUPPORT, {}},
        HexCase{"type 03", Record(3, 0, std::string(4, '\0')) + kEnd, KV_PF_FILE_FORMAT_NOT_SUPPORT, {}},
        HexCase{"wrong checksum", ":0100000041BF\n" + kEnd, KV_PF_INVALID_FILE, {}},
        HexCase{"blank line before the end", ":0100000041BE\n\n" + kEnd, KV_PF_INVALID_FILE, {}},
        HexCase{"line without a colon", "0100000041BE\n" + kEnd, KV_PF_INVALID_FILE, {}},
        HexCase{"lines after the end are never read", kEnd + "not a record\n", 0, {}},
        HexCase{"CR LF line ends", ":0100000041BE\r\n:00000001FF\r\n", 0, {{"", 0, "A"}}},
        HexCase{"CR line ends", ":0100000041BE\r:0100010042BC\r:00000001FF\r", 0, {{"", 0, "A"}, {"", 1, "B"}}},
        HexCase{"LF, CR and CR LF in one file", ":0100000041BE\n:0100010042BC\r:0100020043BA\r\n:00000001FF", 0,
                {{"", 0, "A"}, {"", 1, "B"}, {"", 2, "C"}}},
        HexCase{"two CRs make a blank line", ":0100000041BE\r\r:00000001FF\r", KV_PF_INVALID_FILE, {}},
        HexCase{"no end record", ":0100000041BE\n", KV_PF_INVALID_FILE, {}},
        HexCase{"no end record after CR line ends", ":0100000041BE\r:0100010042BC\r", KV_PF_INVALID_FILE, {}},
        HexCase{"the longest record", Record(0, 0x100, std::string(255, 'x')) + kEnd, 0,
                {{"", 0x100, std::string(255, 'x')}}},
        HexCase{"a line longer than the longest record", ":" + std::string(521, '0') + "\n" + kEnd,
                KV_PF_INVALID_FILE, {}},
        HexCase{"repeated address", ":0100000041BE\n:0100000041BE\n" + kEnd, KV_PF_ADDR_OVERLAP, {}},
        HexCase{"lower-case digits", ":02000004000af0\n:0100000041be\n" + kEnd, 0, {{"", 0xA0000, "A"}}},
        HexCase{"odd last character ignored", ":0100000041BE0\n" + kEnd, 0, {{"", 0, "A"}}},
        HexCase{"count covering the checksum", ":0200000041BD\n" + kEnd, 0, {{"", 0, "A\xBD"}}},
        HexCase{"count reaching the line end reads 0", ":0300000041BC\n" + kEnd, 0,
                {{"", 0, std::string("A\xBC\0", 3)}}},
        HexCase{"count past the line", ":0500000041BA\n" + kEnd, KV_PF_LOAD_FAILED, {}},
        HexCase{"upper address past the line", ":0000004\n" + kEnd, KV_PF_LOAD_FAILED, {}},
        HexCase{"colon alone", ":\n" + kEnd, KV_PF_LOAD_FAILED, {}},
        HexCase{"field with a leading space", ": 100000041BE\n" + kEnd, 0, {{"", 0, "A"}}},
        HexCase{"field with a 0x prefix", ":010x100041AE\n" + kEnd, 0, {{"", 0x10, "A"}}},
        HexCase{"field with a sign", ":01000000-100\n" + kEnd, 0, {{"", 0, "\xFF"}}},
        HexCase{"field without digits reads 0", ":01000000zzFF\n" + kEnd, 0, {{"", 0, std::string(1, '\0')}}}),
    CaseName());

// The bytes of [start, start + size) read back through the loaded file.
std::string ReadBack(ProgramFile* file, uint32_t start, size_t size) {
    std::string bytes(size, '\0');
    // A fatal assertion can't be used in a function that returns a value. After a failed read the
    // caller still gets a string of the right size to compare.
    EXPECT_EQ(PF_Read(file, start, uint32_t(size), reinterpret_cast<uint8_t*>(bytes.data())), 0);
    return bytes;
}

size_t DataRecords(const std::string& text) {
    size_t count = 0;
    std::istringstream lines(text);
    // The type is at characters 7 and 8, after the colon, two digits of count and four of address.
    // The length test comes first because compare throws when its position lies past the end of
    // the string.
    for (std::string line; std::getline(lines, line);) count += line.size() > 8 && line.compare(7, 2, "00") == 0;
    return count;
}

class IntelHexTools : public ::testing::TestWithParam<size_t> {};

TEST_P(IntelHexTools, ObjcopyOutputLoadsToItsSource) {
    // The size doubles as the seed, so the bytes of a case are the same in each run.
    std::mt19937 random{unsigned(GetParam())};
    TempDir dir;
    const std::string image = RandomBytes(random, GetParam());
    RunTool("objcopy -I binary -O ihex '" + dir.Write("image.bin", image) + "' '" + dir.File("image.hex") + "'");
    Loaded loaded = LoadHex(dir.File("image.hex"));
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(ReadBack(loaded.file.get(), 0, image.size()), image);
    // Objcopy decides how many bytes a record holds, so the expected number is counted in its
    // output. This would fail if the loader merged neighbouring records.
    EXPECT_EQ(size_t(PF_GetBlockCount(loaded.file.get())), DataRecords(TempDir::Read(dir.File("image.hex"))))
        << "one block per data record";
}

// The largest size ends at 0xFFFF, the last address that the 16-bit field of a record can reach
// without an upper address.
INSTANTIATE_TEST_SUITE_P(IntelHex, IntelHexTools, ::testing::Values(1, 17, 255, 4096, 40000, 65536));

TEST(IntelHex, SrecCatOutputWithExtendedAddressesLoadsToItsSource) {
    std::mt19937 random(8);
    TempDir dir;
    // Past a chunk of the reader and across several 64 KiB pages.
    const std::string image = RandomBytes(random, 600 << 10);
    // The image starts 256 bytes below 0x80000 and ends at 0x7FF00 + 0x96000 = 0x115F00, so the
    // upper address has to change many times on the way.
    const uint32_t offset = 0x7FF00;
    // The source bytes stay the same while the records change from short ones to the longest
    // possible, so a difference can only come from how they are split.
    for (const char* blockSize : {"32", "255"}) {
        RunTool("srec_cat '" + dir.Write("image.bin", image) + "' -binary -offset " + std::to_string(offset) +
                " -o '" + dir.File("image.hex") + "' -intel -output_block_size=" + blockSize);
        const std::string text = TempDir::Read(dir.File("image.hex"));
        // Without such records the file would not exercise the upper address, and the rest of the
        // loop would prove little.
        ASSERT_NE(text.find(":02000004"), std::string::npos) << "the file has extended address records";
        Loaded loaded = LoadHex(dir.File("image.hex"));
        ASSERT_EQ(loaded.result, 0) << blockSize;
        EXPECT_EQ(ReadBack(loaded.file.get(), offset, image.size()), image) << blockSize;
        uint8_t byte;
        // The addresses just before and just after the image must be refused, which shows that the
        // loaded range has grown at neither end.
        EXPECT_EQ(PF_Read(loaded.file.get(), offset - 1, 1, &byte), KV_PF_OUT_OF_MEM_RANGE);
        EXPECT_EQ(PF_Read(loaded.file.get(), offset + uint32_t(image.size()), 1, &byte), KV_PF_OUT_OF_MEM_RANGE);
    }
}

TEST(IntelHex, ALineWithoutEndIsRefusedWithoutReadingOn) {
    TempDir dir;
    // The line is over 3 MiB long, and the limit in the message is the longest valid record: a
    // colon and two digits for each of 1 count, 2 address, 1 type, 255 data and 1 checksum byte,
    // so 1 + 2 * 260 = 521.
    Loaded loaded = LoadHex(dir.Write("long.hex", ":" + std::string(3 << 20, '0') + "\n" + kEnd));
    EXPECT_EQ(loaded.result, KV_PF_INVALID_FILE);
    EXPECT_EQ(KVProgramFileProblem(), "line 1 is longer than the 521 characters of a record of 255 bytes");
}

// A file cut anywhere before its end record: at a line end, inside a line,
// with or without the line end. Nothing of it loads.
TEST(IntelHex, ACutFileIsRefused) {
    std::mt19937 random(21);
    std::string text;
    // Eight records of 32 bytes, at addresses 0 to 224.
    for (uint16_t address = 0; address < 8 * 32; address += 32) text += Record(0, address, RandomBytes(random, 32));
    const size_t endRecord = text.size();
    text += kEnd;
    TempDir dir;
    size_t lineEnds = 0;
    // The last cut tried removes two characters, the line end and the final F. Cutting the line
    // end alone would leave a complete end record, which loads.
    for (size_t cut = 0; cut < endRecord + kEnd.size() - 1; ++cut) {
        Loaded loaded = LoadHex(dir.Write("cut.hex", text.substr(0, cut)));
        EXPECT_NE(loaded.result, 0) << "cut at " << cut;
        // True only for a cut right behind a complete data line, where the missing end record is
        // the sole fault and the message is certain. A cut inside a line can fail for other
        // reasons, so there only the failure itself is checked.
        if (cut > 0 && text[cut - 1] == '\n' && cut <= endRecord) {
            ++lineEnds;
            EXPECT_EQ(loaded.result, KV_PF_INVALID_FILE) << "cut at " << cut;
            EXPECT_EQ(KVProgramFileProblem(), "the file ends after line " + std::to_string(lineEnds) +
                                                  " without an end record (:00000001FF); it may be cut short");
        }
    }
    // Shows that the branch above ran once per data record; otherwise its checks could be skipped
    // unnoticed.
    EXPECT_EQ(lineEnds, 8u);
    EXPECT_EQ(LoadHex(dir.Write("whole.hex", text)).result, 0);
}

struct ProblemCase {
    const char* what;
    std::string text;
    const char* problem;
};

void PrintTo(const ProblemCase& c, std::ostream* out) { *out << c.what; }

class IntelHexProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(IntelHexProblems, NameTheLine) {
    TempDir dir;
    // The load is a statement of its own because the problem text is read afterwards and describes
    // the latest load.
    EXPECT_NE(LoadHex(dir.Write("case.hex", GetParam().text)).result, 0);
    EXPECT_EQ(KVProgramFileProblem(), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    IntelHex, IntelHexProblems,
    ::testing::Values(
        ProblemCase{"no colon", ":0100000041BE\r\nX\r\n" + kEnd, "line 2 does not begin with ':'"},
        ProblemCase{"blank line", ":0100000041BE\n\n" + kEnd, "line 2 does not begin with ':'"},
        ProblemCase{"checksum", ":0100000041BE\r:0100010042BD\r" + kEnd, "line 2: the checksum does not match"},
        ProblemCase{"record type", ":0100000041BE\n" + Record(2, 0, "\x10\x00") + kEnd,
                    "line 2: record type 02 is not supported (only 00, 01 and 04)"},
        ProblemCase{"short line", ":0500000041BA\n" + kEnd, "line 1: the record's fields run past the end of the line"},
        ProblemCase{"overlap", ":0100000041BE\n:0100000041BE\n" + kEnd,
                    "line 2: the record's addresses overlap an earlier record"},
        ProblemCase{"past the last address", Record(4, 0, "\xFF\xFF") + Record(0, 0xFFFF, "AB") + kEnd,
                    "line 2: the record's bytes run past address 0xFFFFFFFF"}),
    CaseName());

// A load that succeeds leaves no problem of an earlier one behind.
TEST(IntelHex, ASuccessfulLoadHasNoProblem) {
    TempDir dir;
    // This load has to fail and leave a text behind, or the empty problem at the end would prove
    // nothing.
    ASSERT_NE(LoadHex(dir.Write("bad.hex", ":0100000041BF\n" + kEnd)).result, 0);
    ASSERT_FALSE(KVProgramFileProblem().empty());
    ASSERT_EQ(LoadHex(dir.Write("good.hex", kEnd)).result, 0);
    EXPECT_EQ(KVProgramFileProblem(), "");
}

// The records' bytes lie one after another in memory, as the image they
// make: a plug-in takes a run of records as one piece of memory, without a copy.
TEST(IntelHex, RecordsBytesLieOneAfterAnotherInMemory) {
    std::mt19937 random(7);
    const std::string image = RandomBytes(random, 1 << 20);
    TempDir dir;
    const std::string bin = dir.Write("image.bin", image), hex = dir.File("image.hex");
    RunTool("srec_cat '" + bin + "' -binary -o '" + hex + "' -intel -output_block_size=16");
    Loaded loaded = LoadHex(hex);
    ASSERT_EQ(loaded.result, 0);
    ProgramFile* file = loaded.file.get();
    // 1 MiB in records of 16 bytes makes 65536 blocks.
    ASSERT_EQ(PF_GetBlockCount(file), 65536);
    for (int i = 1; i < PF_GetBlockCount(file); ++i) {
        const __SKVProgramBlock* before = PF_GetBlock(file, i - 1);
        // Compares addresses, not contents: a block must begin where the one before it ends. The
        // first break stops the test, which spares thousands of repeated failures.
        ASSERT_EQ(PF_GetBlock(file, i)->data, before->data + before->length) << "block " << i;
    }
    // Reads the whole image through the first block's pointer. That is valid only because the loop
    // has just shown that the blocks form one unbroken run.
    EXPECT_EQ(std::memcmp(PF_GetBlock(file, 0)->data, image.data(), image.size()), 0);
}

TEST(IntelHex, UnreadablePathsFailToLoad) {
    TempDir dir;
    EXPECT_EQ(LoadHex(dir.File("absent.hex")).result, KV_PF_LOAD_FAILED);
    // A folder exists but has no bytes to read. It must give KV_PF_LOAD_FAILED like a missing
    // file, not the KV_PF_INVALID_FILE of an empty one.
    std::filesystem::create_directory(dir.File("folder.hex"));
    EXPECT_EQ(LoadHex(dir.File("folder.hex")).result, KV_PF_LOAD_FAILED);
}

}  // namespace
