/*
 * Converts between UTF-8 and wide text one character at a time, and copies text into fixed
 * buffers. KVToWide turns bytes that do not decode into escape characters and KVToNarrow turns
 * those back, so both must keep to the same escape range for broken bytes to return unchanged.
 */
#include "shared/common/TextConvert.h"

#include <type_traits>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i] and advances i past it; a byte that
// starts no valid sequence stands for itself (KVEscapedByte) and i moves on
// by that byte alone, so that every byte of a broken sequence is kept.
char32_t DecodeOne(std::string_view text, size_t& i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) { ++i; return lead; }
    int extra;
    char32_t cp;
    char32_t minimum;
    // The lead byte fixes the number of continuation bytes, the top bits of the value and the
    // smallest value that length may carry. For C2 B5, cp starts at 2 and becomes (2 << 6) | 0x35
    // = 0xB5.
    if ((lead & 0xE0) == 0xC0) { extra = 1; cp = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; minimum = 0x10000; }
    else { ++i; return KVEscapedByte(lead); }
    size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
            ++i;
            return KVEscapedByte(lead);
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    // Overlong forms are refused here too: C0 80 decodes to 0, below 0x80, so C0 becomes U+DCC0
    // and the next call sees 80 on its own.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return KVEscapedByte(lead);
    }
    i = j;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::wstring KVToWide(std::string_view narrow) {
    std::wstring out;
    out.reserve(narrow.size());
    for (size_t i = 0; i < narrow.size();) out.push_back(static_cast<wchar_t>(DecodeOne(narrow, i)));
    return out;
}

std::string KVToNarrow(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t c : wide) {
        // This test must come before AppendUtf8, which would turn the escape, itself a surrogate,
        // into U+FFFD and lose the byte.
        if (KVIsEscapedByte(c))
            out.push_back(static_cast<char>(c - 0xDC00));
        else
            AppendUtf8(out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c)));
    }
    return out;
}

size_t KVCopyNarrow(char* buffer, size_t size, std::string_view text) {
    if (!buffer || size == 0) return 0;
    // One byte is kept for the terminator. With "aµ" (61 C2 B5) and size 3, n starts at 2, text[2]
    // is a continuation byte, and the cut moves back to 1.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n < text.size()) {
        // Step back over continuation bytes so the cut falls before a lead byte.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    text.copy(buffer, n);
    buffer[n] = '\0';
    return n;
}
