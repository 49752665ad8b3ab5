/*
 * Wraps text in single quotes, so it's becomes 'it'\''s' and empty text becomes ''.
 */
#include "droidpipe/ShellQuote.h"

namespace droidpipe {

std::wstring QuoteForDeviceShell(const std::wstring& text) {
    std::wstring quoted = L"'";
    for (wchar_t c : text) {
        if (c == L'\'') quoted += L"'\\''";
        else quoted += c;
    }
    return quoted + L"'";
}

}  // namespace droidpipe
