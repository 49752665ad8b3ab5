// Intel HEX as this tool reads it: every data record is a block of its own,
// type 04 sets the upper 16 address bits, 01 ends the file, any other type
// is refused. Fields convert as strtol(field, nullptr, 16) does in the C
// locale, so malformed fields read as what strtol would make of them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "omniburn/core/ProgramFile.h"
#include "omniburn/core/ProgramFileModel.h"

namespace {

constexpr size_t kChunkSize = 1 << 20;
constexpr int kEndRecord = 1;
// Pairs of the longest well-formed record: count, address, type, 255 data bytes, checksum.
constexpr size_t kMaxPairs = 4 + 255 + 1;

struct DigitTable {
    int8_t value[256];
    constexpr DigitTable() : value() {
        for (int c = 0; c < 256; ++c) value[c] = -1;
        for (int c = 0; c < 10; ++c) value['0' + c] = int8_t(c);
        for (int c = 0; c < 6; ++c) value['a' + c] = value['A' + c] = int8_t(10 + c);
    }
    int operator[](char c) const { return value[static_cast<unsigned char>(c)]; }
};
constexpr DigitTable kDigit;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strtol(text, nullptr, 16) on the n characters at p.
long Strtol16(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && IsSpace(p[i])) ++i;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) negative = p[i++] == '-';
    if (i + 2 < n && p[i] == '0' && (p[i + 1] == 'x' || p[i + 1] == 'X') && kDigit[p[i + 2]] >= 0) i += 2;
    long value = 0;
    for (; i < n && kDigit[p[i]] >= 0; ++i) value = value * 16 + kDigit[p[i]];
    return negative ? -value : value;
}

class HexLine {
public:
    HexLine(const char* text, size_t length) : m_text(text), m_length(length) {}

    // Sums every pair after the colon (a last odd character is ignored);
    // a correct record, its checksum included, sums to 0 modulo 256.
    bool ChecksumHolds() {
        const size_t pairs = (m_length - 1) / 2;
        m_decoded = pairs <= kMaxPairs;
        unsigned sum = 0;
        for (size_t k = 0; k < pairs; ++k) {
            const char* p = m_text + 1 + 2 * k;
            const int high = kDigit[p[0]], low = kDigit[p[1]];
            const uint8_t byte = (high | low) >= 0 ? uint8_t(high << 4 | low) : uint8_t(Strtol16(p, 2));
            m_allDigits = m_allDigits && (high | low) >= 0;
            if (m_decoded) m_pairs[k] = byte;
            sum += byte;
        }
        m_pairCount = pairs;
        return (sum & 0xFF) == 0;
    }

    // The field of `width` characters at `position`: one that starts exactly
    // at the end of the line reads as 0, one that starts past it is missing.
    bool Field(size_t position, size_t width, long* value) const {
        if (position > m_length) return false;
        *value = Strtol16(m_text + position, std::min(width, m_length - position));
        return true;
    }

    // The count data bytes from character 9 on; false when they run past the line.
    bool Data(size_t count, uint8_t* bytes) const {
        if (m_decoded && m_allDigits && 4 + count <= m_pairCount) {
            std::memcpy(bytes, m_pairs + 4, count);
            return true;
        }
        for (size_t i = 0; i < count; ++i) {
            long byte;
            if (!Field(9 + 2 * i, 2, &byte)) return false;
            bytes[i] = uint8_t(byte);
        }
        return true;
    }

private:
    const char* m_text;
    size_t m_length;
    size_t m_pairCount = 0;
    bool m_decoded = false;
    bool m_allDigits = true;
    uint8_t m_pairs[kMaxPairs];
};

class HexLoader {
public:
    explicit HexLoader(ProgramFile* file) : m_file(file) {}

    // 0 to read on, kEndRecord after the end record, or the code that stops the load.
    int Line(const char* text, size_t length) {
        if (length == 0 || text[0] != ':') return KV_PF_INVALID_FILE;
        HexLine line(text, length);
        if (!line.ChecksumHolds()) return KV_PF_INVALID_FILE;
        long count, address, type;
        if (!line.Field(1, 2, &count) || !line.Field(3, 4, &address) || !line.Field(7, 2, &type))
            return KV_PF_LOAD_FAILED;
        switch (uint8_t(type)) {
        case 0x00: {
            const uint8_t n = uint8_t(count);
            uint8_t* bytes = programfile::Allocate(m_file, n);
            if (!line.Data(n, bytes)) return KV_PF_LOAD_FAILED;
            const uint32_t start = uint32_t(m_upper) << 16 | uint16_t(address);
            return programfile::AddOwnedBlock(m_file, "", start, n, bytes);
        }
        case 0x04: {
            long upper;
            if (!line.Field(9, 4, &upper)) return KV_PF_LOAD_FAILED;
            m_upper = uint16_t(upper);
            return 0;
        }
        case 0x01:
            return kEndRecord;
        default:
            return KV_PF_FILE_FORMAT_NOT_SUPPORT;
        }
    }

private:
    ProgramFile* m_file;
    uint16_t m_upper = 0;
};

// Feeds the loader one line at a time. A line ends at LF; a CR just before
// it is not part of the line. The buffer grows only for a line longer than it.
int ReadLines(InputFile& in, HexLoader& loader) {
    size_t capacity = kChunkSize;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    size_t begin = 0, end = 0;
    bool atEnd = false;
    for (;;) {
        char* text = buffer.get() + begin;
        char* lineEnd = static_cast<char*>(std::memchr(text, '\n', end - begin));
        // The last line may end at the end of the file instead.
        if (lineEnd || (atEnd && begin < end)) {
            const size_t length = lineEnd ? size_t(lineEnd - text) - (lineEnd > text && lineEnd[-1] == '\r')
                                          : end - begin;
            const int result = loader.Line(text, length);
            if (result != 0) return result == kEndRecord ? 0 : result;
            begin = lineEnd ? begin + size_t(lineEnd - text) + 1 : end;
            continue;
        }
        if (atEnd) return 0;
        std::memmove(buffer.get(), text, end - begin);
        end -= begin;
        begin = 0;
        if (end == capacity) {
            std::unique_ptr<char[]> larger(new char[2 * capacity]);
            std::memcpy(larger.get(), buffer.get(), end);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const int64_t got = in.Read(buffer.get() + end, capacity - end);
        if (got < 0) return KV_PF_LOAD_FAILED;
        atEnd = size_t(got) < capacity - end;
        end += size_t(got);
    }
}

}  // namespace

int PF_LoadHex(ProgramFile** out, const char* path) {
    return programfile::Load(out, path, KV_PF_LOAD_FAILED, [](InputFile& in, ProgramFile* file) {
        HexLoader loader(file);
        return ReadLines(in, loader);
    });
}
