#pragma once
// Narrow text is UTF-8; wide text is wchar_t holding Unicode code points.
// Conversions never depend on the process locale and never fail, and narrow
// text survives the trip through wide text byte for byte, so that a file
// name (which is bytes, not necessarily UTF-8) still names its file: a byte
// that is not part of valid UTF-8 becomes U+DC80 to U+DCFF (as Python's
// surrogateescape makes it), which becomes the byte again. Any other
// unpaired surrogate becomes U+FFFD. Text for a person shows such bytes as
// \xNN (KVVisibleText, and the window's display of wide text).

#include <string>
#include <string_view>

std::wstring KVToWide(std::string_view narrow);
std::string KVToNarrow(std::wstring_view wide);

// The wide character that stands for a byte that is no UTF-8, and back.
constexpr wchar_t KVEscapedByte(unsigned char byte) { return static_cast<wchar_t>(0xDC00 + byte); }
constexpr bool KVIsEscapedByte(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Copies narrow text into a fixed buffer of `size` bytes (size > 0), cut at a
// character boundary so that no UTF-8 sequence is split; always terminated.
// Returns the number of bytes copied.
size_t KVCopyNarrow(char* buffer, size_t size, std::string_view text);
