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
// A root prompt: the line's last '#' stands after its first character.
bool IsRootPromptLine(const std::wstring& line);
// The lines of a program's output, split at "\n" with any '\r' removed, empty ones left out.
std::vector<std::wstring> OutputLines(const std::wstring& text);
// The first line of a program's output ('\r' removed), or empty.
std::wstring FirstLine(const std::wstring& text);
// The text after "0x" of the first line that starts with "0x"; false when none does.
bool HexLine(const std::wstring& text, std::wstring& digits);

}  // namespace droidpipe
