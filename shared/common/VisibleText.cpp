/*
 * Makes text printable by walking it one UTF-8 sequence at a time and writing the bytes of
 * unwanted ones as \xNN. Sequence decides what is valid, Steers which valid characters are
 * controls, and KVVisibleText copies the rest unchanged.
 */
#include "shared/common/VisibleText.h"

#include <cstdint>

namespace {

// The length of the valid UTF-8 sequence at text[i] (1 to 4) and its code
// point, or 0 for a byte that starts none: overlong forms, surrogates and
// code points above U+10FFFF are not valid.
size_t Sequence(std::string_view text, size_t i, uint32_t& code) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[i + k]); };
    const uint8_t lead = byte(0);
    size_t length;
    uint32_t min;
    if (lead < 0x80) { code = lead; return 1; }
    // C0 and C1 could only start overlong forms, and F5 upwards only values above U+10FFFF, so
    // these leads are refused at once.
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; code = lead & 0x1F; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; code = lead & 0x0F; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; code = lead & 0x07; min = 0x10000; }
    else return 0;
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    // The lead ranges still let some bad forms through: E0 80 80 gives 0, ED A0 80 gives 0xD800
    // and F4 90 80 80 gives 0x110000.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool Steers(uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

void Escape(std::string& shown, uint8_t byte) {
    static const char kHex[] = "0123456789abcdef";
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 15];
}

}  // namespace

std::string KVVisibleText(std::string_view text, std::string_view alsoEscaped) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        const size_t length = Sequence(text, i, code);
        if (length == 0) {
            Escape(shown, static_cast<uint8_t>(text[i++]));
        } else if (Steers(code) || (length == 1 && alsoEscaped.find(text[i]) != std::string_view::npos)) {
            // Every byte of the character is escaped, so U+0085 (C2 85) shows as \xc2\x85.
            for (size_t k = 0; k < length; ++k) Escape(shown, static_cast<uint8_t>(text[i + k]));
            i += length;
        } else {
            shown.append(text, i, length);
            i += length;
        }
    }
    return shown;
}
