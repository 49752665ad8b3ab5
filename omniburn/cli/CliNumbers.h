#pragma once
// Numbers on the command line: hexadecimal with "0x", or plain decimal (a
// leading 0 is no octal).

#include <string>

// False for anything that is not such a number within [low, high].
bool KVParseCliNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value);
