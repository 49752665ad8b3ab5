// A serial as the chip holds it, in each format, and back.
#include "omniburn/core/serial/SerialCodec.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace {

// Settings for a field with the widest range, so that a case tests the format and not the limits.
// The prefix must not be longer than the length, as the width is an unsigned difference: 8 bytes
// with "SN" leave 6 digits.
SerialSettings Field(SerialFormat format, uint32_t length, const std::string& prefix = "") {
    SerialSettings s;
    s.numbered = true;
    s.format = format;
    s.length = length;
    s.prefix = prefix;
    s.width = length - static_cast<uint32_t>(prefix.size());
    s.first = 0;
    s.last = KV_SERIAL_MAX;
    return s;
}

struct CodecCase {
    const char* what;
    SerialSettings settings;
    uint64_t value;
    std::vector<uint8_t> bytes;
    const char* text;
};

void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.what; }

class SerialCodec : public ::testing::TestWithParam<CodecCase> {};

// Goes both ways over the same bytes, so writer and reader cannot drift apart unseen. The value is
// looked at only once the reader has reported success.
TEST_P(SerialCodec, WritesTheFieldAndReadsItBack) {
    const CodecCase& c = GetParam();
    EXPECT_EQ(KVSerialBytes(c.settings, c.value), c.bytes);
    uint64_t value = 0;
    ASSERT_TRUE(KVSerialOfBytes(c.settings, c.bytes.data(), value));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(KVSerialText(c.settings, c.value), c.text);
}

// BCD packs two decimal digits into a byte, so 907 in four bytes is 00 00 09 07. The text of a
// binary or BCD serial is the plain decimal number without its leading zeros; that of an ASCII
// serial is the field as the chip holds it, prefix and zeros included, as in "SN000042".
INSTANTIATE_TEST_SUITE_P(Cases, SerialCodec, ::testing::Values(
    CodecCase{"little endian", Field(SerialFormat::LittleEndian, 4), 0x12345678, {0x78, 0x56, 0x34, 0x12}, "305419896"},
    CodecCase{"big endian", Field(SerialFormat::BigEndian, 3), 0x0A0B0C, {0x0A, 0x0B, 0x0C}, "658188"},
    CodecCase{"one byte", Field(SerialFormat::LittleEndian, 1), 255, {0xFF}, "255"},
    CodecCase{"sixteen bytes, the high ones zero", Field(SerialFormat::BigEndian, 16), 0x0102,
              {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02}, "258"},
    CodecCase{"bcd", Field(SerialFormat::Bcd, 3), 123456, {0x12, 0x34, 0x56}, "123456"},
    CodecCase{"bcd with leading zeros", Field(SerialFormat::Bcd, 4), 907, {0x00, 0x00, 0x09, 0x07}, "907"},
    CodecCase{"decimal digits after a prefix", Field(SerialFormat::AsciiDecimal, 8, "SN"), 42,
              {'S', 'N', '0', '0', '0', '0', '4', '2'}, "SN000042"},
    CodecCase{"upper-case hex digits", Field(SerialFormat::AsciiHex, 4), 0xBEEF, {'B', 'E', 'E', 'F'}, "BEEF"}),
    CaseName());

struct NoSerialCase {
    const char* what;
    SerialSettings settings;
    std::vector<uint8_t> bytes;
};

void PrintTo(const NoSerialCase& c, std::ostream* out) { *out << c.what; }

class NoSerial : public ::testing::TestWithParam<NoSerialCase> {};

// The reader gets a bare pointer and takes the length from the settings, so each case must supply
// at least that many bytes.
TEST_P(NoSerial, IsReadFromBytesThatHoldNone) {
    uint64_t value = 0;
    EXPECT_FALSE(KVSerialOfBytes(GetParam().settings, GetParam().bytes.data(), value));
}

// A blank chip reads as 0xFF, which is neither a BCD digit pair nor an ASCII digit, so it is not
// mistaken for a serial. Hex digits are accepted only in upper case, as they are written. Eight
// bytes of 0xFF form a valid binary number, but one above the largest serial, 9223372036854775807.
INSTANTIATE_TEST_SUITE_P(Cases, NoSerial, ::testing::Values(
    NoSerialCase{"a blank bcd field", Field(SerialFormat::Bcd, 2), {0xFF, 0xFF}},
    NoSerialCase{"a blank ASCII field", Field(SerialFormat::AsciiDecimal, 3), {0xFF, 0xFF, 0xFF}},
    NoSerialCase{"another prefix", Field(SerialFormat::AsciiDecimal, 4, "SN"), {'S', 'X', '0', '1'}},
    NoSerialCase{"a lower-case hex digit", Field(SerialFormat::AsciiHex, 2), {'a', '1'}},
    NoSerialCase{"more than the records count", Field(SerialFormat::LittleEndian, 8),
                 {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
    CaseName());

}  // namespace
