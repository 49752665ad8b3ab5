#pragma once
// The two plain formats peer tools read, written piece by piece into a file
// being replaced: a raw image, and Intel HEX records.

#include <cstddef>
#include <cstdint>
#include <string>

#include "shared/common/AtomicFile.h"

// A raw image from address 0: bytes are put in address order, and the
// addresses between them hold the fill byte.
class FlatImageWriter {
public:
    // The longest image a .bin file holds, as its loader reads it back: one
    // block, whose length has 32 bits.
    static constexpr uint64_t kLongest = UINT32_MAX;
    // "a .bin file holds at most 4 GiB - 1 bytes; this image ends at 0x100000000".
    static std::string TooLong(uint64_t end);

    FlatImageWriter(KVAtomicFile& out, uint8_t fill) : m_out(out), m_fill(fill) {}

    // The n bytes at `start`, which is End() or past it; false when a write fails.
    bool Put(uint64_t start, const uint8_t* bytes, size_t n);
    // The address after the last byte written.
    uint64_t End() const { return m_end; }

private:
    KVAtomicFile& m_out;
    uint8_t m_fill;
    uint64_t m_end = 0;
    bool m_gapFilled = false;
    uint8_t m_gap[64 << 10];
};

// Intel HEX: data records of at most `recordSize` bytes (1 to 255) that
// never cross a 64 KiB page, a type 04 record wherever the upper 16 address
// bits change, the end record last; lines end in CR LF, digits upper case.
class HexRecordWriter {
public:
    HexRecordWriter(KVAtomicFile& out, unsigned recordSize) : m_out(out), m_recordSize(recordSize) {}

    // The bytes of one block at `start` (start + length at most 2^32); a
    // block without bytes becomes a data record without bytes, so that it
    // reads back as a block.
    bool Block(uint32_t start, const uint8_t* bytes, uint32_t length);
    // The end record, and everything written out.
    bool Finish();

private:
    void Record(uint8_t type, uint16_t address, const uint8_t* data, size_t n);
    bool Flush();

    KVAtomicFile& m_out;
    unsigned m_recordSize;
    uint16_t m_upper = 0;  // as a reader starts
    char m_buffer[64 << 10];
    size_t m_used = 0;
};
