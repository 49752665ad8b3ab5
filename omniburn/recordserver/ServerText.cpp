/*
 * Copies text while replacing what is not valid UTF-8. One helper measures the sequence at a
 * position, and the loop either copies that many bytes or substitutes one.
 */
#include "omniburn/recordserver/ServerText.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0.
size_t SequenceAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // A zero byte fails this test and matches no form below, so it is replaced as well.
    if (lead >= 0x01 && lead < 0x80) return 1;
    // Lead byte pattern, sequence length, smallest code point it may carry.
    static const struct {
        unsigned char mask, pattern;
        size_t length;
        uint32_t min;
    } kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    size_t length = 0;
    uint32_t min = 0, code = 0;
    for (const auto& form : kForms)
        if ((lead & form.mask) == form.pattern) {
            length = form.length;
            min = form.min;
            // Keeps the payload bits of the lead byte: E2 82 AC starts with 2, then becomes 0x82
            // and finally 0x20AC.
            code = lead & static_cast<unsigned char>(~form.mask);
        }
    if (!length) return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms (C0 80 would give 0, below 0x80), surrogates and values beyond
    // Unicode.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string KVServerText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceAt(text, at);
        if (length) {
            out.append(text, at, length);
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            // Moving on by one byte lets a valid character right after a bad byte survive.
            ++at;
        }
    }
    return out;
}
