/*
 * Checks how memory read from a chip is turned into text: hex lines of up to 16 bytes, labelled
 * sections, one for each region, and the plain text of all sections. The small builders make byte
 * patterns, map entries and sections whose expected lines can be worked out by hand. Sections
 * point to the bytes they show and do not copy them, so the buffers have to live as long as the
 * sections are used. Lines can be asked for in any run, and the tests hold such runs against the
 * whole dump.
 */
#include "omniburn/core/status/ReadAllText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/common/TextConvert.h"

namespace {

std::vector<uint8_t> Counting(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    // The cast wraps past 0xFF: from 0xF0 the seventeenth byte is 00 again, as the second line of
    // the first test shows.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

__SKVMemoryMapEntry Region(const char* name, uint32_t start, uint32_t length) {
    __SKVMemoryMapEntry e{};
    // strncpy fills the rest of the field with zeros, but writes no closing zero if the name takes
    // all of it.
    std::strncpy(e.name, name, sizeof e.name);
    e.start = start;
    e.length = length;
    return e;
}

// Borrows the vector's storage. A temporary, as in Dump(0, {}), therefore lasts only until the end
// of the statement that uses it.
ReadAllSection Dump(uint32_t address, const std::vector<uint8_t>& bytes) {
    ReadAllSection section;
    section.address = address;
    section.bytes = bytes.data();
    section.size = uint32_t(bytes.size());
    return section;
}

TEST(ReadAllText, TwentyBytesGiveTwoLinesInTwoGroupsOfEight) {
    const auto bytes = Counting(20, 0xF0);
    const ReadAllSection section = Dump(0x100, bytes);
    EXPECT_EQ(ReadAllLineCount(20), 2u);
    EXPECT_EQ(ReadAllLines(section, 0, 2),
              "0x00000100  F0 F1 F2 F3 F4 F5 F6 F7  F8 F9 FA FB FC FD FE FF \n"
              "0x00000110  00 01 02 03 \n");
    EXPECT_EQ(ReadAllLine(section, 1), "0x00000110  00 01 02 03 ");
    // A full line is 10 characters of address, 2 blanks, 16 x 3 for the bytes and 1 blank between
    // the groups, 61 in all. ReadAllLine leaves out the newline that ReadAllLines adds.
    EXPECT_EQ(ReadAllLine(section, 0).size(), size_t(READ_ALL_LINE_MAX)) << "a full line is the longest";
    EXPECT_EQ(ReadAllDumpHeight(20), 40);
}

TEST(ReadAllText, ALineOfEightBytesEndsInTheGroupBlank) {
    const auto bytes = Counting(8, 0xA);
    // The blank between the groups follows the eighth byte whether or not a ninth comes, so this
    // line ends in two blanks.
    EXPECT_EQ(ReadAllLines(Dump(0, bytes), 0, 1), "0x00000000  0A 0B 0C 0D 0E 0F 10 11  \n");
    EXPECT_EQ(ReadAllLines(Dump(0, {}), 0, 1), "");
    EXPECT_EQ(ReadAllLineCount(0), 0u);
}

// Any run of lines is the same as those lines of the whole dump, and the
// line past the last is empty.
TEST(ReadAllText, LinesAreTheWholeDumpsLines) {
    const auto bytes = Counting(1000, 0x5A);
    const ReadAllSection section = Dump(0xFFFFFF00, bytes);
    const uint32_t lines = ReadAllLineCount(1000);
    // 1000 bytes are 62 full lines and 8 bytes over, so the last line has index 62.
    ASSERT_EQ(lines, 63u);
    const std::string whole = ReadAllLines(section, 0, lines);
    struct Case { uint32_t first, count; };
    for (const Case& c : {Case{0, 1}, Case{15, 16}, Case{16, 1}, Case{62, 1}, Case{60, 100}, Case{63, 1}, Case{70, 2}}) {
        std::string expected;
        size_t at = 0;
        for (uint32_t i = 0; i < c.first + c.count && i < lines; ++i) {
            // One past the newline, so that each piece keeps its line end and at lands on the next
            // line's start.
            const size_t end = whole.find('\n', at) + 1;
            if (i >= c.first) expected += whole.substr(at, end - at);
            at = end;
        }
        EXPECT_EQ(ReadAllLines(section, c.first, c.count), expected) << c.first << "+" << c.count;
    }
    // 15 lines of 16 bytes add 0xF0 to 0xFFFFFF00. The first byte is 0x5A + 0xF0 = 0x14A, of which
    // 4A is kept. One line on, the 32-bit address starts again at 0.
    EXPECT_EQ(ReadAllLine(section, 15), "0xFFFFFFF0  4A 4B 4C 4D 4E 4F 50 51  52 53 54 55 56 57 58 59 ");
    EXPECT_EQ(ReadAllLine(section, 16), "0x00000000  5A 5B 5C 5D 5E 5F 60 61  62 63 64 65 66 67 68 69 ")
        << "the address wraps";
    // Byte 992 opens the last line, and only 8 bytes are left for it, so it ends in the group
    // blank.
    EXPECT_EQ(ReadAllLine(section, 62), "0x000002E0  3A 3B 3C 3D 3E 3F 40 41  ");
    EXPECT_EQ(ReadAllLine(section, 63), "");
}

TEST(ReadAllText, DumpBoxHeightGrowsPerLineUpTo500) {
    struct Case { uint32_t length; int height; };
    // These heights are 20 x (length / 16 + 1) in whole numbers, held at 500: 368 gives 24 x 20 =
    // 480, 384 reaches the limit. A length of 16 already gets 40, although it fills just one line.
    // The largest length must not overflow on the way.
    for (const Case& c : {Case{0, 20}, Case{15, 20}, Case{16, 40}, Case{368, 480}, Case{384, 500}, Case{4096, 500},
                          Case{0xFFFFFFFF, 500}})
        EXPECT_EQ(ReadAllDumpHeight(c.length), c.height) << c.length;
}

TEST(ReadAllText, OneSectionPerRegionWithItsLabels) {
    const __SKVMemoryMapEntry map[] = {Region("Firmware Code", 0x1000, 4), Region("Trim0", 0xFFFFFFFF, 1)};
    const auto first = Counting(4);
    const uint8_t second[] = {0xAB};
    // One buffer for each region, in the order of the map.
    const uint8_t* buffers[] = {first.data(), second};
    const auto sections = ReadAllSections(map, 2, buffers);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(KVToNarrow(sections[0].title), "Block 0");
    EXPECT_EQ(KVToNarrow(sections[0].name), "Name: Firmware Code");
    EXPECT_EQ(KVToNarrow(sections[0].start), "Start address: 0x00001000 (4096)");
    EXPECT_EQ(KVToNarrow(sections[0].length), "Length: 0x00000004 (4) bytes");
    EXPECT_EQ(ReadAllLines(sections[0], 0, 1), "0x00001000  00 01 02 03 \n");
    EXPECT_EQ(sections[0].dumpHeight, 20);
    EXPECT_EQ(ReadAllSectionText(sections[1]),
              "Block 1\nName: Trim0\nStart address: 0xFFFFFFFF (4294967295)\nLength: 0x00000001 (1) bytes\n"
              "0xFFFFFFFF  AB \n");
    EXPECT_EQ(KVToNarrow(sections[1].title), "Block 1");
    EXPECT_EQ(KVToNarrow(sections[1].start), "Start address: 0xFFFFFFFF (4294967295)");
    // In the joined text a blank line follows each section, the last one too.
    EXPECT_EQ(ReadAllPlainText(sections),
              "Block 0\nName: Firmware Code\nStart address: 0x00001000 (4096)\nLength: 0x00000004 (4) bytes\n"
              "0x00001000  00 01 02 03 \n\n"
              "Block 1\nName: Trim0\nStart address: 0xFFFFFFFF (4294967295)\nLength: 0x00000001 (1) bytes\n"
              "0xFFFFFFFF  AB \n\n");
}

TEST(ReadAllText, ANameFillingAllItsBytesIsShownWholeAndNoFurther) {
    // Two entries back to back: the first name has no terminating zero.
    __SKVMemoryMapEntry map[2] = {Region("", 0, 1), Region("Next", 0, 1)};
    // Overwrites all of the field, the closing zero included. A reader that looked for that zero
    // would run on into the bytes after the name.
    std::memset(map[0].name, 'N', sizeof map[0].name);
    const uint8_t byte = 0;
    const uint8_t* buffers[] = {&byte, &byte};
    const auto sections = ReadAllSections(map, 2, buffers);
    EXPECT_EQ(KVToNarrow(sections[0].name), "Name: " + std::string(256, 'N'));
}

TEST(ReadAllText, NoRegionsNoText) {
    // With a count of 0 neither the map nor the buffers may be touched, as both are null.
    EXPECT_TRUE(ReadAllSections(nullptr, 0, nullptr).empty());
    EXPECT_EQ(ReadAllPlainText({}), "");
}

}  // namespace
