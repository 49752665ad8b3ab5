#include "omniburn/core/image/IntelHexReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "omniburn/core/image/ProgramFileProblem.h"
#include "shared/KVProgramFile.h"
#include "shared/KVResult.h"

namespace {

constexpr size_t kChunkSize = 256 << 10;
// Pairs of the longest well-formed record.
constexpr size_t kMaxPairs = (KV_HEX_MAX_LINE - 1) / 2;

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

// One line, at most KV_HEX_MAX_LINE characters, without its line end.
class HexLine {
public:
    HexLine(const char* text, size_t length) : m_text(text), m_length(length) {}

    // Sums every pair after the colon (a last odd character is ignored);
    // a correct record, its checksum included, sums to 0 modulo 256.
    bool ChecksumHolds() {
        m_pairCount = std::min((m_length - 1) / 2, kMaxPairs);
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
        // Some pair is not two digits: each converts as strtol makes it.
        sum = 0;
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

    // The count data bytes from character 9 on, or null when they run past the line.
    const uint8_t* Data(size_t count) {
        if (m_allDigits && 4 + count <= m_pairCount) return m_pairs + 4;
        for (size_t i = 0; i < count; ++i) {
            long byte;
            if (!Field(9 + 2 * i, 2, &byte)) return nullptr;
            m_data[i] = uint8_t(byte);
        }
        return m_data;
    }

private:
    const char* m_text;
    size_t m_length;
    size_t m_pairCount = 0;
    bool m_allDigits = false;  // then m_pairs holds every pair
    uint8_t m_pairs[kMaxPairs];
    uint8_t m_data[255];
};

std::string LineText(uint64_t line) { return "line " + std::to_string(line); }

class HexParser {
public:
    explicit HexParser(HexRecordSink& sink) : m_sink(sink) {}

    // 0 to read on (Ended() tells whether that was the end record), or the
    // code that stops the read (the problem named when it is negative).
    int Line(const char* text, size_t length) {
        ++m_line;
        if (length == 0 || text[0] != ':') return Fail(KV_PF_INVALID_FILE, LineText(m_line) + " does not begin with ':'");
        HexLine line(text, length);
        if (!line.ChecksumHolds()) return Fail(KV_PF_INVALID_FILE, LineText(m_line) + ": the checksum does not match");
        long count, address, type;
        if (!line.Field(1, 2, &count) || !line.Field(3, 4, &address) || !line.Field(7, 2, &type)) return Short();
        switch (uint8_t(type)) {
        case 0x00: {
            const uint8_t n = uint8_t(count);
            const uint8_t* bytes = line.Data(n);
            if (!bytes) return Short();
            const uint32_t start = uint32_t(m_upper) << 16 | uint16_t(address);
            // A record's bytes follow on past its 64 KiB page, but not past the 32-bit address space.
            if (uint64_t(start) + n > KV_PF_ADDRESS_SPACE)
                return Fail(KV_PF_INVALID_FILE, LineText(m_line) + ": the record's bytes run past address 0xFFFFFFFF");
            const int result = m_sink.Data(start, bytes, n);
            if (result == KV_PF_ADDR_OVERLAP)
                return Fail(result, LineText(m_line) + ": the record's addresses overlap an earlier record");
            if (result < 0) return Fail(result, LineText(m_line) + ": the record cannot be added");
            return result;
        }
        case 0x04: {
            long upper;
            if (!line.Field(9, 4, &upper)) return Short();
            m_upper = uint16_t(upper);
            return 0;
        }
        case 0x01:
            m_ended = true;
            return 0;
        default: {
            char what[96];
            std::snprintf(what, sizeof what, ": record type %02X is not supported (only 00, 01 and 04)",
                          unsigned(uint8_t(type)));
            return Fail(KV_PF_FILE_FORMAT_NOT_SUPPORT, LineText(m_line) + what);
        }
        }
    }

    int TooLong() {
        return Fail(KV_PF_INVALID_FILE, LineText(m_line + 1) + " is longer than the " + std::to_string(KV_HEX_MAX_LINE) +
                                            " characters of a record of 255 bytes");
    }

    // The file ended before its end record.
    int Cut() {
        if (m_line == 0)
            return Fail(KV_PF_INVALID_FILE, "the file is empty; an Intel HEX file ends with its end record (:00000001FF)");
        return Fail(KV_PF_INVALID_FILE, "the file ends after " + LineText(m_line) +
                                            " without an end record (:00000001FF); it may be cut short");
    }

    bool Ended() const { return m_ended; }

    static int Fail(int code, std::string problem) {
        KVSetProgramFileProblem(std::move(problem));
        return code;
    }

private:
    int Short() { return Fail(KV_PF_LOAD_FAILED, LineText(m_line) + ": the record's fields run past the end of the line"); }

    HexRecordSink& m_sink;
    uint64_t m_line = 0;
    uint16_t m_upper = 0;
    bool m_ended = false;
};

// The first CR or LF in [p, limit), or limit.
const char* LineEnd(const char* p, const char* limit) {
    while (p < limit && *p != '\n' && *p != '\r') ++p;
    return p;
}

}  // namespace

int KVReadIntelHex(InputFile& in, HexRecordSink& sink) {
    HexParser parser(sink);
    std::unique_ptr<char[]> buffer(new char[kChunkSize]);
    char* const base = buffer.get();
    size_t begin = 0, end = 0;
    bool atEnd = false;
    uint64_t read = 0;
    for (;;) {
        const char* text = base + begin;
        const char* const data = base + end;
        const char* limit = base + std::min(end, begin + KV_HEX_MAX_LINE + 1);
        const char* lineEnd = LineEnd(text, limit);
        const bool found = lineEnd < limit;
        // A CR as the last character read may be the first half of a CR LF.
        const bool waitForLf = found && *lineEnd == '\r' && lineEnd + 1 == data && !atEnd;
        // The last line may end at the end of the file instead.
        const bool lastLine = !found && atEnd && begin < end && lineEnd == data;
        if ((found && !waitForLf) || lastLine) {
            const int result = parser.Line(text, size_t(lineEnd - text));
            if (result != 0 || parser.Ended()) return result;
            begin = size_t(lineEnd - base);
            if (found) begin += *lineEnd == '\r' && lineEnd + 1 < data && lineEnd[1] == '\n' ? 2 : 1;
            continue;
        }
        if (!found && size_t(lineEnd - text) > KV_HEX_MAX_LINE) return parser.TooLong();
        if (atEnd) return parser.Cut();
        std::memmove(base, text, end - begin);
        end -= begin;
        begin = 0;
        const int64_t got = in.Read(base + end, kChunkSize - end);
        if (got < 0)
            return HexParser::Fail(KV_PF_LOAD_FAILED, std::string("the file could not be read: ") + std::strerror(errno));
        atEnd = size_t(got) < kChunkSize - end;
        end += size_t(got);
        read += uint64_t(got);
        sink.Progress(read, uint64_t(std::max<int64_t>(in.Size(), int64_t(read))));
    }
}
