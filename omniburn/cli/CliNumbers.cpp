/*
 * Checks the text's form before strtoul converts it, then applies the caller's range.
 */
#include "omniburn/cli/CliNumbers.h"

#include <cstdlib>

bool KVParseCliNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Eight digits fit even a 32-bit unsigned long, so strtoul cannot overflow; signs and blanks
    // fail here.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    return value >= low && value <= high;
}
