#pragma once
// printf-style formatting into a std::string, for the plug-ins' message texts.

#include <string>

std::string KVFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
