#pragma once
// Quoting for the device's shell: a text in single quotes (each embedded
// quote written as '\'') reaches the device as one word, whatever it
// holds, so a folder name such as "x; reboot" stays a name.

#include <string>

namespace droidpipe {

std::wstring QuoteForDeviceShell(const std::wstring& text);

}  // namespace droidpipe
