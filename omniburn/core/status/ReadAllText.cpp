/*
 * Builds the labels and hexadecimal dump of memory regions as text. ReadAllSections fills in the
 * labels and borrows the byte buffers; the dump is formatted later, line by line, by
 * ReadAllFormatLine, which both the single-line and the multi-line functions go through. The sums
 * on sizes and line numbers are arranged so that regions near the 32-bit limit do not overflow.
 */
#include "omniburn/core/status/ReadAllText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shared/common/TextConvert.h"

namespace {

// The value is passed twice, so the format must take it first as hexadecimal and then as decimal:
// 256 gives "0x00000100 (256)".
std::wstring Printed(const char* format, uint32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value), static_cast<unsigned>(value));
    return KVToWide(text);
}

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

uint32_t ReadAllLineCount(uint32_t size) {
    // Rounds up without adding 15 first, which would wrap for sizes near 0xFFFFFFFF. For 20 bytes
    // it is 1 + 1 = 2 lines.
    return size / READ_ALL_BYTES_PER_LINE + (size % READ_ALL_BYTES_PER_LINE != 0);
}

size_t ReadAllFormatLine(uint32_t address, const uint8_t* bytes, uint32_t size, uint32_t line, char* out) {
    const uint64_t first = uint64_t(line) * READ_ALL_BYTES_PER_LINE;
    if (first >= size) return 0;
    const size_t n = size_t(std::min<uint64_t>(READ_ALL_BYTES_PER_LINE, size - first));
    // The address of each line wraps past 0xFFFFFFFF as the region's does.
    const uint32_t at = uint32_t(address + first);
    char* p = out;
    *p++ = '0';
    *p++ = 'x';
    // Highest digit first, eight in all, with leading zeros.
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = kDigits[(at >> shift) & 0xF];
    *p++ = ' ';
    *p++ = ' ';
    for (size_t k = 0; k < n; ++k) {
        const uint8_t byte = bytes[first + k];
        *p++ = kDigits[byte >> 4];
        *p++ = kDigits[byte & 0xF];
        *p++ = ' ';
        // A line of exactly eight bytes gets this blank too. A full line comes to 12 + 48 + 1 = 61
        // characters, which is READ_ALL_LINE_MAX.
        if (k == 7) *p++ = ' ';
    }
    // No terminating zero is written, so callers must use this length.
    return size_t(p - out);
}

std::string ReadAllLine(const ReadAllSection& section, uint32_t line) {
    char text[READ_ALL_LINE_MAX];
    return std::string(text, ReadAllFormatLine(section.address, section.bytes, section.size, line, text));
}

std::string ReadAllLines(const ReadAllSection& section, uint32_t first, uint32_t count) {
    const uint32_t lines = ReadAllLineCount(section.size);
    // A first line past the end gives an empty range. Limiting count to the lines left also keeps
    // the sum from wrapping: first 1 and count 0xFFFFFFFF of 2 lines give end 2.
    const uint32_t end = first >= lines ? first : first + std::min(count, lines - first);
    std::string text;
    text.reserve(size_t(end - first) * (READ_ALL_LINE_MAX + 1));
    char line[READ_ALL_LINE_MAX];
    for (uint32_t i = first; i < end; ++i) {
        text.append(line, ReadAllFormatLine(section.address, section.bytes, section.size, i, line));
        text += '\n';
    }
    return text;
}

int ReadAllDumpHeight(uint32_t length) {
    // 20 bytes give 20 * 1 + 20 = 40 pixels; the limit of 500 is reached at 384 bytes. The product
    // is 64-bit, so a huge length cannot wrap to a small height.
    return static_cast<int>(std::min<uint64_t>(20ull * (length / 16) + 20, 500));
}

std::vector<ReadAllSection> ReadAllSections(const __SKVMemoryMapEntry* map, int count,
                                            const uint8_t* const* buffers) {
    std::vector<ReadAllSection> sections;
    // A negative count would become a huge size here; it gives an empty list instead.
    sections.reserve(count > 0 ? count : 0);
    for (int i = 0; i < count; ++i) {
        const __SKVMemoryMapEntry& region = map[i];
        ReadAllSection s;
        s.title = L"Block " + std::to_wstring(i);
        // The name field need not end inside its 256 bytes.
        s.name = L"Name: " + KVToWide(std::string(region.name, strnlen(region.name, sizeof region.name)));
        s.start = Printed("Start address: 0x%08X (%u)", region.start);
        s.length = Printed("Length: 0x%08X (%u) bytes", region.length);
        s.address = region.start;
        s.bytes = buffers[i];
        s.size = region.length;
        s.dumpHeight = ReadAllDumpHeight(region.length);
        sections.push_back(std::move(s));
    }
    return sections;
}

std::string ReadAllSectionText(const ReadAllSection& section) {
    // The labels are wide and are converted to narrow text here; the dump is plain ASCII already
    // and is appended as it is.
    return KVToNarrow(section.title + L"\n" + section.name + L"\n" + section.start + L"\n" + section.length + L"\n") +
           ReadAllLines(section, 0, ReadAllLineCount(section.size));
}

std::string ReadAllPlainText(const std::vector<ReadAllSection>& sections) {
    std::string text;
    for (const ReadAllSection& s : sections) text += ReadAllSectionText(s) + "\n";
    return text;
}
