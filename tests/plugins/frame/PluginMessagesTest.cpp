#include "plugins/frame/PluginMessages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shared/common/TextConvert.h"

namespace {

TEST(PluginMessages, CopiesAreNarrowAndOwnedByTheMessages) {
    CKVPluginMessages messages;
    EXPECT_STREQ(messages.ErrorCopy(), "");
    messages.SetError(L"Spannung 5 \u00B5A");
    messages.AppendError("; mehr");
    messages.SetInfo("Block 1 is blank");
    EXPECT_STREQ(messages.ErrorCopy(), "Spannung 5 \xC2\xB5" "A; mehr");
    EXPECT_STREQ(messages.InfoCopy(), "Block 1 is blank");
    messages.Clear();
    EXPECT_STREQ(messages.ErrorCopy(), "");
    EXPECT_STREQ(messages.InfoCopy(), "");
}

TEST(PluginMessages, LongMessageIsCutAtACharacterBoundary) {
    struct Case {
        std::wstring text;
        size_t copied;
    } cases[] = {
        {std::wstring(255, L'a'), 255},
        {std::wstring(300, L'a'), 255},
        // 254 letters and a two-byte character: the character does not fit whole.
        {std::wstring(254, L'a') + L"\u00E9", 254},
        // 253 letters and a two-byte character fit exactly.
        {std::wstring(253, L'a') + L"\u00E9z", 255},
        // A four-byte character straddling the limit is dropped whole.
        {std::wstring(253, L'a') + L"\U0001F50C", 253},
    };
    for (const Case& c : cases) {
        CKVPluginMessages messages;
        messages.SetInfo(c.text);
        const char* copy = messages.InfoCopy();
        ASSERT_EQ(std::strlen(copy), c.copied);
        // What arrives is a prefix of the message made of whole characters.
        const std::wstring arrived = KVToWide(copy);
        EXPECT_EQ(arrived, c.text.substr(0, arrived.size()));
        EXPECT_EQ(arrived.find(L'\uFFFD'), std::wstring::npos);
    }
}

}  // namespace
