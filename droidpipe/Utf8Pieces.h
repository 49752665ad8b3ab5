#pragma once
// Text that arrives in pieces (pipe reads, socket reads) may end inside a
// UTF-8 character; its start waits for the rest rather than becoming U+FFFD.

#include <string_view>

namespace droidpipe {

// How much of `bytes` is whole characters: its size, or where an unfinished
// UTF-8 sequence at its end starts.
size_t CompleteUtf8Length(std::string_view bytes);

}  // namespace droidpipe
