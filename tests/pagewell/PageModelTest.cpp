// Fields cut out of a group's bytes and put back, little-endian across
// bytes, without touching the bits around them.
#include <gtest/gtest.h>

#include <vector>

#include "pagewell/PageModel.h"
#include "tests/support/CaseName.h"

namespace {

using namespace pagewell;

// Builds a page of one six-byte group with a single field, and the tests drive a PageModel made
// from it. A field value goes in through SetFieldValue and comes out twice, as the raw group from
// Bytes and as the number from FieldValue. The other two tests cover the mask of bits that fields
// occupy and the listener call on a change. Bits count from bit 0 of the field's byte and may run
// past 7 into later bytes.
PageDescription OneField(uint32_t byte, uint32_t high, uint32_t low) {
    PageDescription page;
    GroupDescription group;
    group.address = 0x100;
    group.size = 6;
    FieldDescription field;
    field.name = L"F";
    field.byte = byte;
    field.high = high;
    field.low = low;
    group.fields.push_back(field);
    page.groups.push_back(group);
    return page;
}

struct FieldCase {
    const char* what;
    uint32_t byte, high, low;
    uint32_t value;                // written into a group of 0xA5 bytes
    std::vector<uint8_t> bytes;    // the group afterwards
    uint32_t readBack;
};
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.what; }

class PageModelField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PageModelField, WritesOnlyItsBits) {
    const FieldCase& c = GetParam();
    const PageDescription description = OneField(c.byte, c.high, c.low);
    PageModel model(description);
    // 0xA5 mixes ones and zeros in both nibbles, so a neighbouring bit wrongly set or wrongly
    // cleared shows up.
    const std::vector<uint8_t> pattern(6, 0xA5);
    model.SetBytes(0, pattern.data());
    model.SetFieldValue(0, 0, c.value);
    EXPECT_EQ(model.Bytes(0), c.bytes);
    EXPECT_EQ(model.FieldValue(0, 0), c.readBack);
}

// Bits 9:0 with 0x2F0 put 0xF0 in byte 0 and binary 10 in the low two bits of byte 1, turning 0xA5
// into 0xA6. A 32-bit field from bit 4 touches five bytes and keeps the low nibble of the first
// and the high nibble of the last.
INSTANTIATE_TEST_SUITE_P(Fields, PageModelField, ::testing::Values(
    FieldCase{"whole byte", 1, 7, 0, 0x3C, {0xA5, 0x3C, 0xA5, 0xA5, 0xA5, 0xA5}, 0x3C},
    FieldCase{"one bit cleared", 0, 0, 0, 0, {0xA4, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5}, 0},
    FieldCase{"middle bits", 2, 6, 3, 0xF, {0xA5, 0xA5, 0xFD, 0xA5, 0xA5, 0xA5}, 0xF},
    FieldCase{"ten bits over two bytes", 0, 9, 0, 0x2F0, {0xF0, 0xA6, 0xA5, 0xA5, 0xA5, 0xA5}, 0x2F0},
    FieldCase{"bits above the first byte", 1, 11, 4, 0x00, {0xA5, 0x05, 0xA0, 0xA5, 0xA5, 0xA5}, 0x00},
    FieldCase{"32 bits from bit 4", 0, 35, 4, 0x12345678, {0x85, 0x67, 0x45, 0x23, 0xA1, 0xA5}, 0x12345678},
    FieldCase{"value cut to the width", 3, 2, 0, 0xFF, {0xA5, 0xA5, 0xA5, 0xA7, 0xA5, 0xA5}, 7}),
    CaseName());

TEST(PageModel, FieldMaskMarksCoveredBits) {
    PageDescription description = OneField(0, 9, 4);
    FieldDescription second = description.groups[0].fields[0];
    second.byte = 4;
    second.high = 0;
    second.low = 0;
    description.groups[0].fields.push_back(second);
    PageModel model(description);
    // Bits 9:4 cover the high nibble of byte 0 and two bits of byte 1, hence 0xF0 and 0x03; the
    // second field adds bit 0 of byte 4.
    EXPECT_EQ(model.FieldMask(0), (std::vector<uint8_t>{0xF0, 0x03, 0x00, 0x00, 0x01, 0x00}));
}

TEST(PageModel, ListenerHearsOnlyChanges) {
    const PageDescription description = OneField(0, 7, 0);
    PageModel model(description);
    int heard = 0;
    model.SetListener([&](size_t group) {
        EXPECT_EQ(group, 0u);
        ++heard;
    });
    // The new model's bytes are zero, so writing zero changes nothing and must stay silent.
    model.SetFieldValue(0, 0, 0);
    model.SetByte(0, 5, 0);
    EXPECT_EQ(heard, 0);
    // Byte 5 belongs to no field, yet changing it is still reported.
    model.SetByte(0, 5, 1);
    model.SetFieldValue(0, 0, 9);
    EXPECT_EQ(heard, 2);
}

}  // namespace
