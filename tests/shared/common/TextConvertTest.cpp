#include "shared/common/TextConvert.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConvert, RoundTripsEveryPlane) {
    const std::wstring wide = L"Omniburn \u00B5A \u4E2D \U0001F50C";
    EXPECT_EQ(KVToNarrow(wide), "Omniburn \xC2\xB5" "A \xE4\xB8\xAD \xF0\x9F\x94\x8C");
    EXPECT_EQ(KVToWide(KVToNarrow(wide)), wide);
}

// A file name is bytes: those that are no UTF-8 come back as themselves.
TEST(TextConvert, BytesThatAreNoUtf8SurviveTheTrip) {
    struct Case {
        std::string narrow;
        std::wstring wide;
    } cases[] = {
        {"a\xFF" "b", L"a\xDCFF" "b"},
        {"bad\xFF\xFE.qmf", L"bad\xDCFF\xDCFE.qmf"},
        {"\xC2", L"\xDCC2"},                                  // cut sequence at the end
        {"\xE4\xB8" "x", L"\xDCE4\xDCB8x"},                   // cut sequence, next character kept
        {"\xC0\xAF", L"\xDCC0\xDCAF"},                        // overlong
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},              // encoded surrogate
        {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},    // beyond U+10FFFF
        {"\xC2\xB5\xB5", L"\u00B5\xDCB5"},                     // a character, then a stray continuation
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KVToWide(c.narrow), c.wide);
        EXPECT_EQ(KVToNarrow(c.wide), c.narrow);
    }
    std::string every;
    for (int b = 0; b < 256; ++b) every += char(b);
    for (int b = 0x80; b < 256; ++b) every += {char(b), char(b), 'x'};
    EXPECT_EQ(KVToNarrow(KVToWide(every)), every);
    // Other unpaired surrogates stand for no byte.
    EXPECT_EQ(KVToNarrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(KVToNarrow(std::wstring(1, static_cast<wchar_t>(0xDC7F))), "\xEF\xBF\xBD");
}

TEST(TextConvert, CopyNarrowCutsAtCharacterBoundary) {
    char buffer[6];
    EXPECT_EQ(KVCopyNarrow(buffer, sizeof buffer, "abc"), 3u);
    EXPECT_STREQ(buffer, "abc");
    // "abcd" + a two-byte character would need 6 bytes plus the terminator.
    EXPECT_EQ(KVCopyNarrow(buffer, sizeof buffer, "abcd\xC2\xB5"), 4u);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(KVCopyNarrow(buffer, sizeof buffer, "abc\xC2\xB5z"), 5u);
    EXPECT_STREQ(buffer, "abc\xC2\xB5");
}

}  // namespace
