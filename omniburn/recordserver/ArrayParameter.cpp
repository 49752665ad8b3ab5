#include "omniburn/recordserver/ArrayParameter.h"

namespace {

void BigEndian(std::string& out, uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t ArrayTypeOf(uint32_t element) {
    switch (element) {
    case ArrayParameter::Int4: return 1007;
    case ArrayParameter::Int8: return 1016;
    default: return 1009;  // text[]
    }
}

// The length of the valid UTF-8 sequence at `at`, or 0.
size_t SequenceAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead >= 0x01 && lead < 0x80) return 1;
    // Lead byte pattern, sequence length, smallest code point it may carry.
    static const struct {
        unsigned char mask, pattern;
        size_t length;
        uint32_t min;
    } kForms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    size_t length = 0;
    uint32_t min = 0, code = 0;
    for (const auto& form : kForms)
        if ((lead & form.mask) == form.pattern) {
            length = form.length;
            min = form.min;
            code = lead & static_cast<unsigned char>(~form.mask);
        }
    if (!length) return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string KVServerText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceAt(text, at);
        if (length) {
            out.append(text, at, length);
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return out;
}

void ArrayParameter::Length(int32_t length) {
    BigEndian(m_elements, static_cast<uint32_t>(length), 4);
    ++m_count;
}

void ArrayParameter::AddText(const std::string& text) {
    const std::string stored = KVServerText(text);
    Length(static_cast<int32_t>(stored.size()));
    m_elements += stored;
}

void ArrayParameter::AddText(const std::string& text, bool emptyIsNull) {
    if (emptyIsNull && text.empty())
        AddNull();
    else
        AddText(text);
}

void ArrayParameter::AddInt(int64_t value) {
    const int bytes = m_element == Int4 ? 4 : 8;
    Length(bytes);
    BigEndian(m_elements, static_cast<uint64_t>(value), bytes);
}

void ArrayParameter::AddNull() {
    Length(-1);
    m_hasNull = true;
}

PgParam ArrayParameter::Param() const {
    // Dimensions, null flag, element type, then length and lower bound of the one dimension.
    std::string header;
    BigEndian(header, m_count ? 1 : 0, 4);
    BigEndian(header, m_hasNull ? 1 : 0, 4);
    BigEndian(header, m_element, 4);
    if (m_count) {
        BigEndian(header, static_cast<uint32_t>(m_count), 4);
        BigEndian(header, 1, 4);
    }
    PgParam param;
    param.type = ArrayTypeOf(m_element);
    param.value = header + m_elements;
    param.binary = true;
    return param;
}
