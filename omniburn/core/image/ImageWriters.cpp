/*
 * Turns pieces of an image into raw binary or Intel HEX text on the way to an atomic file. The
 * flat writer tracks the address it has reached and fills the gap before the next bytes. The HEX
 * writer gathers records in a buffer that Block empties when room runs short; Finish must come
 * last, as it adds the end record and writes out what is still buffered.
 */
#include "omniburn/core/image/ImageWriters.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The atomic file copies a write of 1 MiB or more whole; pieces below that
// go through its buffer.
constexpr size_t kPiece = 512 << 10;

struct HexPairs {
    char text[256][2];
    constexpr HexPairs() : text() {
        const char digits[] = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            text[i][0] = digits[i >> 4];
            text[i][1] = digits[i & 15];
        }
    }
};
constexpr HexPairs kPairs;

}  // namespace

std::string FlatImageWriter::TooLong(uint64_t end) {
    char text[96];
    std::snprintf(text, sizeof text, "a .bin file holds at most 4 GiB - 1 bytes; this image ends at 0x%llX",
                  static_cast<unsigned long long>(end));
    return text;
}

bool FlatImageWriter::Put(uint64_t start, const uint8_t* bytes, size_t n) {
    for (uint64_t left = start > m_end ? start - m_end : 0; left > 0;) {
        const size_t piece = size_t(std::min<uint64_t>(left, sizeof m_gap));
        // The gap buffer is filled at the first gap and reused, since the fill byte does not
        // change.
        if (!m_gapFilled) {
            std::memset(m_gap, m_fill, sizeof m_gap);
            m_gapFilled = true;
        }
        if (!m_out.Write(m_gap, piece)) return false;
        left -= piece;
        m_end += piece;
    }
    for (size_t done = 0; done < n;) {
        const size_t piece = std::min(n - done, kPiece);
        if (!m_out.Write(bytes + done, piece)) return false;
        done += piece;
    }
    m_end += n;
    return true;
}

void HexRecordWriter::Record(uint8_t type, uint16_t address, const uint8_t* data, size_t n) {
    char* p = m_buffer + m_used;
    uint8_t sum = uint8_t(n + (address >> 8) + address + type);
    *p++ = ':';
    std::memcpy(p, kPairs.text[n], 2);
    std::memcpy(p + 2, kPairs.text[address >> 8], 2);
    std::memcpy(p + 4, kPairs.text[address & 0xFF], 2);
    std::memcpy(p + 6, kPairs.text[type], 2);
    p += 8;
    for (size_t i = 0; i < n; ++i, p += 2) {
        std::memcpy(p, kPairs.text[data[i]], 2);
        sum = uint8_t(sum + data[i]);
    }
    // The checksum is the two's complement of the sum: a type 04 record with data 08 00 sums to 02
    // + 04 + 08 = 0E, so it ends in F2.
    std::memcpy(p, kPairs.text[uint8_t(-sum)], 2);
    p[2] = '\r';
    p[3] = '\n';
    m_used = size_t(p + 4 - m_buffer);
}

bool HexRecordWriter::Flush() {
    const bool written = m_out.Write(m_buffer, m_used);
    m_used = 0;
    return written;
}

bool HexRecordWriter::Block(uint32_t start, const uint8_t* bytes, uint32_t length) {
    // Room for a type 04 record and a data record of 255 bytes, with their line ends.
    constexpr size_t kRoom = (1 + 2 * (4 + 2 + 1) + 2) + (1 + 2 * (4 + 255 + 1) + 2);
    // 64 bits let a block that ends at 2^32 reach its end instead of wrapping to 0.
    uint64_t at = start;
    const uint64_t end = uint64_t(start) + length;
    do {
        // Record does not check the buffer's bounds, so room for both records of this pass is made
        // sure of here.
        if (sizeof m_buffer - m_used < kRoom && !Flush()) return false;
        const uint16_t upper = uint16_t(at >> 16);
        if (upper != m_upper) {
            const uint8_t field[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            Record(0x04, 0, field, 2);
            m_upper = upper;
        }
        // With 16-byte records, one at 0x1FFF8 is cut to 8 bytes; the next pass starts at 0x20000
        // and first emits a type 04 record.
        const uint64_t pageEnd = (at | 0xFFFF) + 1;
        const size_t n = size_t(std::min<uint64_t>({m_recordSize, end - at, pageEnd - at}));
        Record(0x00, uint16_t(at), bytes + (at - start), n);
        at += n;
    } while (at < end);
    return true;
}

bool HexRecordWriter::Finish() {
    Record(0x01, 0, nullptr, 0);
    return Flush();
}
