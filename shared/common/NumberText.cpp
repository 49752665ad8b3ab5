/*
 * Reads digits one by one, checking the limit before each step, and sets the result only on
 * success.
 */
#include "shared/common/NumberText.h"

bool KVParseNumber(std::string_view text, uint64_t max, uint64_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) text.remove_prefix(2);
    if (text.empty()) return false;
    const unsigned base = hex ? 16 : 10;
    uint64_t number = 0;
    for (const char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return false;
        // With max 255, "256" stops at its last digit: 25 is above (255 - 6) / 10 = 24. Testing
        // digit first keeps max - digit from wrapping.
        if (digit > max || number > (max - digit) / base) return false;  // above max, without overflow
        number = number * base + digit;
    }
    value = number;
    return true;
}
