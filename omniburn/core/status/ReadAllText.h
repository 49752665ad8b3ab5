#pragma once
// The text of the read-all viewer: one section per memory-map region with
// its four labels and a hexadecimal dump of the bytes read. Computed here so
// that the window and the command-line tool show the same. A section keeps
// a pointer to its bytes, not their dump: a line is made when it is shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/KVMemProgram.h"

struct ReadAllSection {
    std::wstring title;   // "Block 0"
    std::wstring name;    // "Name: Firmware Code"
    std::wstring start;   // "Start address: 0x00000100 (256)"
    std::wstring length;  // "Length: 0x00000014 (20) bytes"
    uint32_t address = 0;            // the region's start
    const uint8_t* bytes = nullptr;  // its `size` bytes as read; the caller's, alive while the section is
    uint32_t size = 0;
    int dumpHeight = 0;  // the dump box's height in pixels for lines of READ_ALL_NOMINAL_LINE_HEIGHT
};

enum : size_t {
    READ_ALL_BYTES_PER_LINE = 16,
    // "0x%08X  ", sixteen "%02X " and the blank after the eighth.
    READ_ALL_LINE_MAX = 12 + 16 * 3 + 1,
};

// The dump's lines: one per 16 bytes, the last one shorter.
uint32_t ReadAllLineCount(uint32_t size);

// Line `line` of the dump of `size` bytes that start at `address`: "0x%08X  "
// with the line's address, "%02X " per byte and one more blank after the
// eighth; no line end. Writes at most READ_ALL_LINE_MAX characters to `out`
// and returns how many.
size_t ReadAllFormatLine(uint32_t address, const uint8_t* bytes, uint32_t size, uint32_t line, char* out);
std::string ReadAllLine(const ReadAllSection& section, uint32_t line);

// Lines [first, first + count) of the dump, each ending in "\n".
std::string ReadAllLines(const ReadAllSection& section, uint32_t first, uint32_t count);

// The line pitch the dump heights are given in; a font with taller lines
// gets as many of its own lines (CKVReadAllDumpBox::FittingHeight).
enum : int { READ_ALL_NOMINAL_LINE_HEIGHT = 20 };

// min(20 * (length / 16) + 20, 500).
int ReadAllDumpHeight(uint32_t length);

// One section for each of `count` regions, buffers[i] holding region i's bytes.
std::vector<ReadAllSection> ReadAllSections(const __SKVMemoryMapEntry* map, int count,
                                            const uint8_t* const* buffers);

// A section as plain UTF-8 lines ending in "\n": the four labels, then the dump.
std::string ReadAllSectionText(const ReadAllSection& section);

// Every section's text, each followed by a blank line.
std::string ReadAllPlainText(const std::vector<ReadAllSection>& sections);
