#pragma once
// The one reading of a number an operator types or a settings file holds:
// "0x" or "0X" and hexadecimal digits, or decimal digits, where a leading 0
// is still decimal (no octal), with nothing else on the text (no sign, no
// blanks). The INI integer rules of shared/common/IniFile.h are another matter:
// they read what Windows reads.

#include <cstdint>
#include <string_view>

// False when `text` is no such number or the number is above `max`.
bool KVParseNumber(std::string_view text, uint64_t max, uint64_t& value);
