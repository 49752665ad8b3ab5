/*
 * Cuts raw shell replies and program output into lines, working on copies and keeping no state.
 * Split serves ReplyLines and CompleteLines, which differ only in whether text after the last
 * "\r\n" counts; OutputLines and FirstLine cut at a bare "\n" instead.
 */
#include "droidpipe/ReplyText.h"

#include <cwchar>

namespace droidpipe {

std::wstring WithoutEcho(const std::wstring& reply, const std::wstring& command) {
    std::wstring line = command;
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
    // An empty command matches no echo, so the reply comes back unchanged.
    if (line.empty() || reply.compare(0, line.size(), line) != 0) return reply;
    // For the command "ls -1" and the reply "ls -1\r\na\r\n# ", the line end is found at 5 and the
    // text from 7 on, "a\r\n# ", is returned. An echo without a line end has no output after it.
    const size_t end = reply.find(L"\r\n", line.size());
    return end == std::wstring::npos ? std::wstring() : reply.substr(end + 2);
}

namespace {

std::vector<std::wstring> Split(const std::wstring& text, bool withTail) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) break;
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (withTail && start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::vector<std::wstring> ReplyLines(const std::wstring& text) { return Split(text, true); }

std::vector<std::wstring> CompleteLines(const std::wstring& text) { return Split(text, false); }

std::vector<std::wstring> ListedNames(const std::wstring& reply, const std::wstring& command) {
    return CompleteLines(WithoutEcho(reply, command));
}

std::wstring Escaped(const std::wstring& text) {
    std::wstring shown;
    for (const wchar_t c : text) {
        if (c >= 0x20 && c != 0x7F) {
            shown += c;
            continue;
        }
        wchar_t code[8];
        // A tab, for example, becomes \x09.
        swprintf(code, 8, L"\\x%02X", static_cast<unsigned>(c));
        shown += code;
    }
    return shown;
}

std::vector<std::wstring> OutputLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(start, end - start);
        std::erase(line, L'\r');
        if (!line.empty()) lines.push_back(line);
        // Without a final "\n", end is the text's size, so this step moves past it and ends the
        // loop.
        start = end + 1;
    }
    return lines;
}

std::wstring FirstLine(const std::wstring& text) {
    std::wstring line = text.substr(0, text.find(L'\n'));
    std::erase(line, L'\r');
    return line;
}

bool HexLine(const std::wstring& text, std::wstring& digits) {
    for (const std::wstring& line : ReplyLines(text)) {
        if (line.compare(0, 2, L"0x") == 0) {
            digits = line.substr(2);
            return true;
        }
    }
    return false;
}

}  // namespace droidpipe
