#pragma once
// A small file read whole, opened close-on-exec like every descriptor
// Droidpipe holds, so that no child started meanwhile keeps it.

#include <string>

namespace droidpipe {

// The file's bytes; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

}  // namespace droidpipe
