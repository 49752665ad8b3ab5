#pragma once
// Reading what the shell sent back for one command line: on the
// pseudo-terminal the reply opens with the echo of the line, then the
// command's output in "\r\n" lines, then the new prompt without a line end.

#include <string>
#include <vector>

namespace droidpipe {

// The reply after the echo of `command` that opens it; the whole reply when it does not.
std::wstring WithoutEcho(const std::wstring& reply, const std::wstring& command);
// The lines of the text split at "\r\n", empty ones left out.
std::vector<std::wstring> ReplyLines(const std::wstring& text);
// The lines that end in "\r\n" (the prompt, which does not, is left out).
std::vector<std::wstring> CompleteLines(const std::wstring& text);
// The names that `ls -1` (the `command`) printed, one per line: the complete
// lines after its echo, so neither the prompt nor a '#' in a name ends them.
std::vector<std::wstring> ListedNames(const std::wstring& reply, const std::wstring& command);
// The text with each control character written as \xNN, for a log line.
std::wstring Escaped(const std::wstring& text);
// The lines of a program's output, split at "\n" with any '\r' removed, empty ones left out.
std::vector<std::wstring> OutputLines(const std::wstring& text);
// The first line of a program's output ('\r' removed), or empty.
std::wstring FirstLine(const std::wstring& text);
// The text after "0x" of the first line that starts with "0x"; false when none does.
bool HexLine(const std::wstring& text, std::wstring& digits);

}  // namespace droidpipe
