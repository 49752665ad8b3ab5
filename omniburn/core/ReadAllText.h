#pragma once
// The text of the read-all viewer: one section per memory-map region with
// its four labels and a hexadecimal dump of the bytes read. Computed here so
// that the window and the command-line tool show the same.

#include <cstdint>
#include <string>
#include <vector>

#include "shared/KVMemProgram.h"

struct ReadAllSection {
    std::wstring title;   // "Block 0"
    std::wstring name;    // "Name: Firmware Code"
    std::wstring start;   // "Start address: 0x00000100 (256)"
    std::wstring length;  // "Length: 0x00000014 (20) bytes"
    std::wstring dump;    // the dump box's text, every line ending in "\r\n"
    int dumpHeight = 0;   // the dump box's height in pixels
};

// Sixteen bytes a line: "0x%08X  " with the line's address, "%02X " per
// byte and one more blank after the eighth.
std::wstring ReadAllDump(uint32_t start, const uint8_t* data, uint32_t length);

// min(20 * (length / 16) + 20, 500).
int ReadAllDumpHeight(uint32_t length);

// One section for each of `count` regions, buffers[i] holding region i's bytes.
std::vector<ReadAllSection> ReadAllSections(const __SKVMemoryMapEntry* map, int count,
                                            const uint8_t* const* buffers);

// All sections as plain lines ending in "\n", a blank line after each section.
std::wstring ReadAllPlainText(const std::vector<ReadAllSection>& sections);
