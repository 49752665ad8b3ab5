#include "shared/common/TextConvert.h"

#include <gtest/gtest.h>

namespace {

TEST(TextConvert, RoundTripsEveryPlane) {
    const std::wstring wide = L"Omniburn \u00B5A \u4E2D \U0001F50C";
    EXPECT_EQ(KVToNarrow(wide), "Omniburn \xC2\xB5" "A \xE4\xB8\xAD \xF0\x9F\x94\x8C");
    EXPECT_EQ(KVToWide(KVToNarrow(wide)), wide);
}

TEST(TextConvert, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        std::string narrow;
        std::wstring wide;
    } cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC2", L"\uFFFD"},                 // cut sequence at the end
        {"\xE4\xB8" "x", L"\uFFFDx"},        // cut sequence, next character kept
        {"\xC0\xAF", L"\uFFFD"},             // overlong
        {"\xED\xA0\x80", L"\uFFFD"},         // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD"},     // beyond U+10FFFF
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(KVToWide(c.narrow), c.wide);
    EXPECT_EQ(KVToNarrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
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
