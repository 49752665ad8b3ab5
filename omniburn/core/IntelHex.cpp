// Intel HEX as this tool reads it: every data record is a block of its own,
// type 04 sets the upper 16 address bits, 01 ends the file, any other type
// is refused. Fields convert as strtol(field, nullptr, 16) does in the C
// locale, so malformed fields read as what strtol would make of them.
#include <algorithm>
#include <cstring>
#include <memory>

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

// The byte that two characters make when both are hexadecimal digits, looked
// up by the pair as one 16-bit index; kNotDigits otherwise.
constexpr uint16_t kNotDigits = 0x100;
const uint16_t* PairTable() {
    static const std::unique_ptr<uint16_t[]> table = [] {
        std::unique_ptr<uint16_t[]> pairs(new uint16_t[1 << 16]);
        for (unsigned i = 0; i < 1 << 16; ++i) {
            const int high = kDigit[char(i & 0xFF)], low = kDigit[char(i >> 8)];
            pairs[i] = (high | low) < 0 ? kNotDigits : uint16_t(high << 4 | low);
        }
        return pairs;
    }();
    return table.get();
}

unsigned PairIndex(const char* p) { return unsigned(uint8_t(p[0])) | unsigned(uint8_t(p[1])) << 8; }

class HexLine {
public:
    HexLine(const char* text, size_t length) : m_text(text), m_length(length) {}

    // Sums every pair after the colon (a last odd character is ignored);
    // a correct record, its checksum included, sums to 0 modulo 256.
    bool ChecksumHolds() {
        m_pairCount = (m_length - 1) / 2;
        if (m_pairCount <= kMaxPairs) {
            const uint16_t* table = PairTable();
            unsigned sum = 0, seen = 0;
            for (size_t k = 0; k < m_pairCount; ++k) {
                const uint16_t pair = table[PairIndex(m_text + 1 + 2 * k)];
                seen |= pair;
                sum += pair;
                m_pairs[k] = uint8_t(pair);
            }
            m_allDigits = (seen & kNotDigits) == 0;
            if (m_allDigits) return (sum & 0xFF) == 0;
        }
        // Some pair is not two digits: each converts as strtol makes it.
        unsigned sum = 0;
        for (size_t k = 0; k < m_pairCount; ++k) sum += uint8_t(Strtol16(m_text + 1 + 2 * k, 2));
        return (sum & 0xFF) == 0;
    }

    // The field of `width` characters at `position`: one that starts exactly
    // at the end of the line reads as 0, one that starts past it is missing.
    bool Field(size_t position, size_t width, long* value) const {
        if (position > m_length) return false;
        if (m_allDigits && position % 2 == 1 && position + width <= 1 + 2 * m_pairCount) {
            // Plain digits: the pairs the checksum already decoded.
            *value = 0;
            for (size_t k = (position - 1) / 2; k < (position - 1 + width) / 2; ++k) *value = *value << 8 | m_pairs[k];
            return true;
        }
        *value = Strtol16(m_text + position, std::min(width, m_length - position));
        return true;
    }

    // The count data bytes from character 9 on; false when they run past the line.
    bool Data(size_t count, uint8_t* bytes) const {
        if (m_allDigits && 4 + count <= m_pairCount) {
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
    bool m_allDigits = false;  // then m_pairs holds every pair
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

    // The file is `scale` times what has been read: room for as many blocks,
    // so that the block array need not grow by copying.
    void Expect(double scale) { programfile::ReserveBlocks(m_file, size_t(double(m_file->blockCount) * scale * 1.05)); }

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
    uint64_t consumed = 0;  // bytes of the lines done
    int reads = 0;
    for (;;) {
        char* text = buffer.get() + begin;
        char* lineEnd = static_cast<char*>(std::memchr(text, '\n', end - begin));
        // The last line may end at the end of the file instead.
        if (lineEnd || (atEnd && begin < end)) {
            const size_t length = lineEnd ? size_t(lineEnd - text) - (lineEnd > text && lineEnd[-1] == '\r')
                                          : end - begin;
            const int result = loader.Line(text, length);
            if (result != 0) return result == kEndRecord ? 0 : result;
            const size_t next = lineEnd ? begin + size_t(lineEnd - text) + 1 : end;
            consumed += next - begin;
            begin = next;
            continue;
        }
        if (atEnd) return 0;
        // The first chunk tells how many blocks the whole file will bring.
        if (reads == 1 && in.IsRegular() && consumed > 0)
            loader.Expect(double(consumed + (end - begin) + uint64_t(in.Remaining())) / double(consumed));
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
        ++reads;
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
