// The four values of the "Info" page as text.
#include <gtest/gtest.h>

#include <map>

#include "plugins/mtpwright/InfoFields.h"

namespace {

using namespace mtp4631;

// Checks how raw bytes become the page's texts, first by formatting given bytes, then by letting
// ReadInfoFields() fetch them through a callback. Fields 0 and 2 are four-byte words and fields 1
// and 3 single bytes, so a byte field uses only the first byte of the arrays passed here.
TEST(InfoFields, WordsAreLittleEndianAndBytesTwoDigits) {
    const uint8_t word[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(InfoFieldText(INFO_FIELDS[0], word), "0x12345678");
    const uint8_t small[4] = {0x0A, 0, 0, 0};
    EXPECT_EQ(InfoFieldText(INFO_FIELDS[2], small), "0x0000000A");
    EXPECT_EQ(InfoFieldText(INFO_FIELDS[1], small), "0x0A");
    const uint8_t high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(InfoFieldText(INFO_FIELDS[3], high), "0xFF");
    EXPECT_EQ(InfoFieldText(INFO_FIELDS[0], high), "0xFFFFFFFF");
}

TEST(InfoFields, EachFieldIsReadAtItsAddressAndAFailureLeavesItEmpty) {
    std::map<uint32_t, uint32_t> asked;
    const InfoFieldTexts texts = ReadInfoFields([&](uint32_t address, uint32_t count, uint8_t* bytes) {
        asked[address] = count;
        // Both info fields lie above 0x4000 and fail, while the main ones succeed, so one failure
        // must not blank the others.
        if (address >= 0x4000) return -7;
        // Each byte is the low part of its own address: 0x3FF8 yields F8 F9 FA FB, which read as a
        // little-endian word is 0xFBFAF9F8.
        for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(address + i);
        return 0;
    });
    EXPECT_EQ(asked, (std::map<uint32_t, uint32_t>{{0x3FF8, 4}, {0x3FFC, 1}, {0x4778, 4}, {0x477C, 1}}));
    EXPECT_EQ(texts[0], "0xFBFAF9F8");
    EXPECT_EQ(texts[1], "0xFC");
    EXPECT_EQ(texts[2], "");
    EXPECT_EQ(texts[3], "");
}

TEST(InfoFields, APositiveAnswerIsAMissingValueToo) {
    // The callback leaves the buffer untouched, so showing any text here would mean showing bytes
    // nobody read.
    const InfoFieldTexts texts = ReadInfoFields([](uint32_t, uint32_t, uint8_t*) { return 1; });
    for (const std::string& text : texts) EXPECT_EQ(text, "");
}

}  // namespace
