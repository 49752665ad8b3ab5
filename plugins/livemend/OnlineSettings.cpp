/*
 * Reads an address from text in a lenient and a strict way, built on the same digit and prefix
 * helpers. The two can disagree: "300" gives 44, its low 8 bits, to AddressFromSetting and nothing
 * to AddressFromPageText.
 */
#include "plugins/livemend/OnlineSettings.h"

#include <cwctype>

namespace livemend {
namespace {

// 99 lies above both bases, so any other character fails the callers' comparison with the base.
// The letter "a" gives 10, which ends a decimal number but counts in a hexadecimal one.
int DigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return 99;
}

bool StartsWithHexPrefix(std::wstring_view text, bool upperCaseX) {
    return text.size() >= 2 && text[0] == L'0' && (text[1] == L'x' || (upperCaseX && text[1] == L'X'));
}

// Blanks, an optional sign, then digits of `base` up to the first other
// character; with `hexPrefix` a "0x"/"0X" after the sign switches to base 16.
// Wraps like the 32-bit conversions it stands for.
uint32_t LeadingInteger(std::wstring_view text, unsigned base, bool hexPrefix) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (hexPrefix && StartsWithHexPrefix(text.substr(i), true)) {
        base = 16;
        i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) break;
        value = value * base + static_cast<uint32_t>(digit);
    }
    // Unsigned subtraction wraps: "-1" becomes 0xFFFFFFFF, which AddressFromSetting cuts to 0xFF.
    return negative ? 0u - value : value;
}

}  // namespace

uint8_t AddressFromSetting(std::wstring_view text) {
    return static_cast<uint8_t>(LeadingInteger(text, 10, true));
}

std::optional<uint8_t> AddressFromPageText(std::wstring_view text) {
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::iswspace(static_cast<wint_t>(text.back()))) text.remove_suffix(1);
    unsigned base = 10;
    if (StartsWithHexPrefix(text, true)) {
        base = 16;
        text.remove_prefix(2);
    }
    // Refuses a bare "0x" and bounds the value before the range test. Leading zeros count, so
    // "0x0011" is refused although its value would fit.
    if (text.empty() || text.size() > 3) return std::nullopt;
    unsigned value = 0;
    for (const wchar_t c : text) {
        const int digit = DigitValue(c);
        if (digit >= static_cast<int>(base)) return std::nullopt;
        value = value * base + static_cast<unsigned>(digit);
    }
    if (value > 0xFF) return std::nullopt;
    return static_cast<uint8_t>(value);
}

}  // namespace livemend
