#pragma once
// Narrow text is UTF-8; wide text is wchar_t holding Unicode code points.
// Conversions never depend on the process locale and never fail: invalid
// bytes and unpaired surrogates become U+FFFD.

#include <string>
#include <string_view>

std::wstring KVToWide(std::string_view narrow);
std::string KVToNarrow(std::wstring_view wide);

// Copies narrow text into a fixed buffer of `size` bytes (size > 0), cut at a
// character boundary so that no UTF-8 sequence is split; always terminated.
// Returns the number of bytes copied.
size_t KVCopyNarrow(char* buffer, size_t size, std::string_view text);
