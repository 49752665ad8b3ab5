/*
 * Turns a serial into the bytes a chip holds and back, and into text for people. KVSerialBytes and
 * KVSerialOfBytes switch over the same formats and must stay each other's inverse, so a change to
 * a format belongs in both. The layout comes entirely from the SerialSettings passed in; no state
 * is kept.
 */
#include "omniburn/core/serial/SerialCodec.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

bool IsAscii(SerialFormat format) { return format == SerialFormat::AsciiDecimal || format == SerialFormat::AsciiHex; }

std::string AsciiText(const SerialSettings& s, uint64_t value) {
    const unsigned base = s.format == SerialFormat::AsciiHex ? 16 : 10;
    // Filled from the right: 124 with width 6 and prefix "SN" gives "SN000124", or "SN00007C" in
    // hex. Digits beyond the width are dropped, so the serial must fit it.
    std::string digits(s.width, '0');
    for (size_t i = digits.size(); i-- > 0 && value;) {
        digits[i] = kHexDigits[value % base];
        value /= base;
    }
    return s.prefix + digits;
}

}  // namespace

std::vector<uint8_t> KVSerialBytes(const SerialSettings& s, uint64_t value) {
    std::vector<uint8_t> bytes(s.length, 0);
    switch (s.format) {
    case SerialFormat::LittleEndian:
        // 0x1234 in 4 bytes becomes 34 12 00 00; the loop ends when the value is used up and the
        // rest stays zero.
        for (size_t i = 0; i < bytes.size() && value; ++i, value >>= 8) bytes[i] = static_cast<uint8_t>(value);
        break;
    case SerialFormat::BigEndian:
        for (size_t i = bytes.size(); i-- > 0 && value; value >>= 8) bytes[i] = static_cast<uint8_t>(value);
        break;
    case SerialFormat::Bcd:
        // Two decimal digits a byte, from the end: 1234 in 4 bytes becomes 00 00 12 34.
        for (size_t i = bytes.size(); i-- > 0 && value; value /= 100)
            bytes[i] = static_cast<uint8_t>((value % 100 / 10) << 4 | value % 10);
        break;
    case SerialFormat::AsciiDecimal:
    case SerialFormat::AsciiHex: {
        const std::string text = AsciiText(s, value);
        bytes.assign(text.begin(), text.end());
        break;
    }
    }
    return bytes;
}

bool KVSerialOfBytes(const SerialSettings& s, const uint8_t* bytes, uint64_t& value) {
    // 128 bits, so that a field somewhat wider than 8 bytes is not cut to 64 before the final
    // range check.
    unsigned __int128 number = 0;
    switch (s.format) {
    case SerialFormat::LittleEndian:
        for (size_t i = s.length; i-- > 0;) number = number << 8 | bytes[i];
        break;
    case SerialFormat::BigEndian:
        for (size_t i = 0; i < s.length; ++i) number = number << 8 | bytes[i];
        break;
    case SerialFormat::Bcd:
        for (size_t i = 0; i < s.length; ++i) {
            const unsigned high = bytes[i] >> 4, low = bytes[i] & 15;
            // A byte of 0xFF, as in erased flash, has nibbles of 15 and is refused instead of
            // being read as a number.
            if (high > 9 || low > 9) return false;
            number = number * 100 + high * 10 + low;
            // Checked at each step, so the next multiplication starts from a number within range
            // and cannot overflow, however long the field is.
            if (number > KV_SERIAL_MAX) return false;
        }
        break;
    case SerialFormat::AsciiDecimal:
    case SerialFormat::AsciiHex: {
        if (s.prefix.compare(0, s.prefix.size(), reinterpret_cast<const char*>(bytes), s.prefix.size()) != 0)
            return false;
        const unsigned base = s.format == SerialFormat::AsciiHex ? 16 : 10;
        for (size_t i = s.prefix.size(); i < s.length; ++i) {
            const char c = static_cast<char>(bytes[i]);
            unsigned digit;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else return false;
            number = number * base + digit;
            if (number > KV_SERIAL_MAX) return false;
        }
        break;
    }
    }
    // Wider than 8 bytes: anything above the counting range is no serial of ours.
    if (number > KV_SERIAL_MAX) return false;
    value = static_cast<uint64_t>(number);
    return true;
}

std::string KVSerialText(const SerialSettings& s, uint64_t value) {
    return IsAscii(s.format) ? AsciiText(s, value) : std::to_string(value);
}
