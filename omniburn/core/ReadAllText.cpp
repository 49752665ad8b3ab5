/*
 * Turns regions read from a chip into display text. ReadAllSections walks the memory map and the
 * buffers in step, taking labels from Printed, the bytes from ReadAllDump and the box height from
 * ReadAllDumpHeight; ReadAllPlainText then joins finished sections. No state is kept between
 * calls, and the sections own their text, so the buffers may go once ReadAllSections returns.
 */
#include "omniburn/core/ReadAllText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shared/TextConvert.h"

namespace {

// `format` must hold exactly two unsigned conversions, because the value is passed twice, for
// hexadecimal and decimal.
std::wstring Printed(const char* format, uint32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value), static_cast<unsigned>(value));
    return KVToWide(text);
}

}  // namespace

std::wstring ReadAllDump(uint32_t start, const uint8_t* data, uint32_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // A full line takes 63 characters: 12 of address, 48 of bytes, the extra blank and "\r\n".
    text.reserve((length / 16 + 1) * 64);
    std::string line;
    for (uint32_t k = 0; k < length; ++k) {
        if (k % 16 == 0) {
            char address[16];
            std::snprintf(address, sizeof address, "0x%08X  ", static_cast<unsigned>(start + k));
            line = address;
        }
        line += digits[data[k] >> 4];
        line += digits[data[k] & 0xF];
        line += ' ';
        if (k % 16 == 7) line += ' ';
        // The last byte closes a short line too: 20 bytes give lines of 16 and 4, and no bytes
        // give empty text.
        if (k % 16 == 15 || k + 1 == length) {
            text += line;
            text += "\r\n";
        }
    }
    return KVToWide(text);
}

int ReadAllDumpHeight(uint32_t length) {
    return static_cast<int>(std::min<uint64_t>(20ull * (length / 16) + 20, 500));
}

std::vector<ReadAllSection> ReadAllSections(const __SKVMemoryMapEntry* map, int count,
                                            const uint8_t* const* buffers) {
    std::vector<ReadAllSection> sections;
    // A negative count would convert to a huge size here.
    sections.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        const __SKVMemoryMapEntry& region = map[i];
        ReadAllSection s;
        s.title = L"Block " + std::to_wstring(i);
        // The name field need not end inside its 256 bytes.
        s.name = L"Name: " + KVToWide(std::string(region.name, strnlen(region.name, sizeof region.name)));
        s.start = Printed("Start address: 0x%08X (%u)", region.start);
        s.length = Printed("Length: 0x%08X (%u) bytes", region.length);
        s.dump = ReadAllDump(region.start, buffers[i], region.length);
        s.dumpHeight = ReadAllDumpHeight(region.length);
        sections.push_back(std::move(s));
    }
    return sections;
}

std::wstring ReadAllPlainText(const std::vector<ReadAllSection>& sections) {
    std::wstring text;
    for (const ReadAllSection& s : sections) {
        text += s.title + L"\n" + s.name + L"\n" + s.start + L"\n" + s.length + L"\n";
        // The dump brings its own line ends, so only the "\r" has to go.
        for (wchar_t c : s.dump)
            if (c != L'\r') text += c;
        text += L"\n";
    }
    return text;
}
