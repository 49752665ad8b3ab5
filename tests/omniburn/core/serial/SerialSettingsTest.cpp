// [Serial] of a product file: what it says, and every setting it refuses
// with the key that is wrong.
#include "omniburn/core/serial/SerialSettings.h"

#include <gtest/gtest.h>

#include "shared/common/TextConvert.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// Puts the given lines under [Serial], behind a [Config] section that has a Block key too. Block=0
// would be refused in [Serial], so each accepted text also shows that keys of other sections are
// left alone. The folder goes when this returns; the result holds all that was read.
SerialSettingsRead Read(const std::string& serial) {
    TempDir dir;
    return KVReadSerialSettings(KVToWide(dir.Write("P.ini", "[Config]\nBlock=0\n[Serial]\n" + serial)));
}

TEST(SerialSettings, AProductWithoutTheSectionIsNotNumbered) {
    TempDir dir;
    const SerialSettingsRead read = KVReadSerialSettings(KVToWide(dir.Write("P.ini", "[Config]\nBlock=0\n")));
    EXPECT_TRUE(read.error.empty()) << read.error;
    // A missing section is no error; this flag alone tells such a product from a numbered one.
    EXPECT_FALSE(read.settings.numbered);
}

TEST(SerialSettings, ReadsEveryKeyWithItsDefaults) {
    // Step and Pool are left out and fall back to 1 and the station's pool. Last is hexadecimal,
    // 0x3E7 = 999, so the range holds 999 - 100 + 1 = 900 serials.
    SerialSettingsRead read = Read("Address=0x1F00\nLength=4\nFormat=be\nFirst=100\nLast=0x3E7\n");
    ASSERT_TRUE(read.error.empty()) << read.error;
    const SerialSettings& s = read.settings;
    EXPECT_TRUE(s.numbered);
    EXPECT_EQ(s.address, 0x1F00u);
    EXPECT_EQ(s.length, 4u);
    EXPECT_EQ(s.format, SerialFormat::BigEndian);
    EXPECT_EQ(s.first, 100u);
    EXPECT_EQ(s.last, 999u);
    EXPECT_EQ(s.step, 1u);
    EXPECT_EQ(s.pool, SerialPool::Station);
    EXPECT_EQ(s.Count(), 900u);

    // Keys, formats and pool names are accepted in any letter case. Width=7 is the only one that
    // fits, as "SN-" takes 3 of the 10 bytes. The serials are 5, 15 and so on to 95, which makes
    // (95 - 5) / 10 + 1 = 10.
    read = Read("address=0\nLENGTH=10\nFormat=ASCII-DEC\nPrefix=SN-\nWidth=7\nFirst=5\nLast=95\nStep=10\n"
                "Pool=Line\nBlock=50\n");
    ASSERT_TRUE(read.error.empty()) << read.error;
    EXPECT_EQ(read.settings.format, SerialFormat::AsciiDecimal);
    EXPECT_EQ(read.settings.prefix, "SN-");
    EXPECT_EQ(read.settings.width, 7u);
    EXPECT_EQ(read.settings.pool, SerialPool::Line);
    EXPECT_EQ(read.settings.block, 50u);
    EXPECT_EQ(read.settings.Count(), 10u);
    EXPECT_TRUE(read.settings.InRange(95));
    EXPECT_FALSE(read.settings.InRange(96)) << "not on the step";

    // Without a Width the digits get what the prefix leaves, 8 - 2 = 6, and 0xFFFFFF is the
    // largest number that six hex digits hold.
    read = Read("Address=0\nLength=8\nFormat=ascii-hex\nPrefix=ID\nFirst=0\nLast=0xFFFFFF\n");
    ASSERT_TRUE(read.error.empty()) << read.error;
    EXPECT_EQ(read.settings.width, 6u) << "an ASCII field's digits fill it after the prefix";
}

struct BadCase {
    const char* what;
    const char* settings;
    // The whole message, compared word for word, so a change of wording in the reader has to be
    // made here as well.
    const char* error;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.what; }

class BadSerialSettings : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSerialSettings, AreRefusedNamingTheKey) {
    const SerialSettingsRead read = Read(GetParam().settings);
    EXPECT_EQ(read.error, GetParam().error);
}

constexpr const char* kField = "Address=0x10\nLength=4\nFormat=le\n";

// Each case breaks one rule. "Adress" also leaves Address missing, yet the unknown key is what
// gets reported, since it points at the typing error. Four bytes from 0xFFFFFFFE would end at
// 0x100000001, past 32 bits. The largest serial follows from the field: 65535 for two binary
// bytes, 999999 for three BCD bytes, and 9999 where "SN" leaves four digits of six. Sixteen bytes
// could hold 0x8000000000000000, but a serial stops one below it.
INSTANTIATE_TEST_SUITE_P(Cases, BadSerialSettings, ::testing::Values(
    BadCase{"a key it does not know", "Adress=0x10\nLength=4\nFormat=le\nFirst=1\nLast=9\n",
            "[Serial] Adress: no such setting (Address, Length, Format, Width, Prefix, First, Last, Step, Pool, Block)"},
    BadCase{"no address", "Length=4\nFormat=le\nFirst=1\nLast=9\n",
            "[Serial] Address: missing; the image address of the serial's first byte"},
    BadCase{"an address that is no number", "Address=-1\nLength=4\nFormat=le\nFirst=1\nLast=9\n",
            "[Serial] Address=-1: an image address from 0 to 0xFFFFFFFF"},
    BadCase{"a field past the address space", "Address=0xFFFFFFFE\nLength=4\nFormat=le\nFirst=1\nLast=9\n",
            "[Serial] Address=0xFFFFFFFE: the serial's 4 bytes reach past the image's last address 0xFFFFFFFF"},
    BadCase{"no bytes", "Address=0\nLength=0\nFormat=le\nFirst=1\nLast=9\n",
            "[Serial] Length=0: a serial has 1 to 16 bytes"},
    BadCase{"seventeen bytes", "Address=0\nLength=17\nFormat=le\nFirst=1\nLast=9\n",
            "[Serial] Length=17: a serial has 1 to 16 bytes"},
    BadCase{"a format it does not know", "Address=0\nLength=4\nFormat=hex\nFirst=1\nLast=9\n",
            "[Serial] Format=hex: not le, be, bcd, ascii-dec or ascii-hex"},
    BadCase{"a prefix on a binary serial", "Address=0\nLength=4\nFormat=le\nPrefix=SN\nFirst=1\nLast=9\n",
            "[Serial] Prefix: only an ASCII serial (ascii-dec, ascii-hex) has it, not Format=le"},
    BadCase{"a prefix that fills the field", "Address=0\nLength=2\nFormat=ascii-dec\nPrefix=SN\nFirst=1\nLast=9\n",
            "[Serial] Prefix=SN: its 2 characters leave no room for a digit in Length=2"},
    BadCase{"a width that does not fill the field",
            "Address=0\nLength=8\nFormat=ascii-dec\nPrefix=SN\nWidth=4\nFirst=1\nLast=9\n",
            "[Serial] Width=4: the prefix's 2 characters and 4 digits make 6 bytes, Length is 8"},
    BadCase{"no first", "Address=0\nLength=4\nFormat=le\nLast=9\n", "[Serial] First: missing; the first serial"},
    BadCase{"last below first", "Address=0\nLength=4\nFormat=le\nFirst=10\nLast=9\n",
            "[Serial] Last=9: below First=10"},
    BadCase{"a serial past what the records count", "Address=0\nLength=16\nFormat=le\nFirst=1\nLast=0x8000000000000000\n",
            "[Serial] Last=0x8000000000000000: a serial is a whole number from 0 to 9223372036854775807 (decimal, "
            "or hexadecimal after 0x)"},
    BadCase{"a last that two bytes do not hold", "Address=0\nLength=2\nFormat=be\nFirst=1\nLast=65536\n",
            "[Serial] Last=65536: does not fit the field (be, 2 bytes: at most 65535)"},
    BadCase{"a first that three BCD bytes do not hold", "Address=0\nLength=3\nFormat=bcd\nFirst=1000000\nLast=1000001\n",
            "[Serial] First=1000000: does not fit the field (bcd, 3 bytes: at most 999999)"},
    BadCase{"a last that four decimal digits do not hold",
            "Address=0\nLength=6\nFormat=ascii-dec\nPrefix=SN\nFirst=1\nLast=10000\n",
            "[Serial] Last=10000: does not fit the field (ascii-dec, 4 digits: at most 9999)"},
    BadCase{"no step", "Address=0\nLength=4\nFormat=le\nFirst=1\nLast=9\nStep=0\n",
            "[Serial] Step=0: a step from 1 to 9223372036854775807"},
    BadCase{"a pool it does not know", "Address=0\nLength=4\nFormat=le\nFirst=1\nLast=9\nPool=shared\n",
            "[Serial] Pool=shared: not station (this station's records) or line (the line's records server)"},
    BadCase{"a block for a station's pool", "Address=0\nLength=4\nFormat=le\nFirst=1\nLast=9\nBlock=10\n",
            "[Serial] Block: only a line's pool (Pool=line) reserves blocks"},
    BadCase{"an empty block", "Address=0\nLength=4\nFormat=le\nFirst=1\nLast=9\nPool=line\nBlock=0\n",
            "[Serial] Block=0: a block of 1 to 9223372036854775807 serials"}),
    CaseName());

TEST(SerialSettings, TheFieldMustLieInTheChipsMemoryMap) {
    // Name, start and size of each region: Code is 0x100-0x1FF and Trim 0x200-0x20F, directly
    // after it. No count is passed along, so the empty entry has to close the list.
    const __SKVMemoryMapEntry map[] = {{"Code", 0x100, 0x100}, {"Trim", 0x200, 0x10}, {}};
    SerialSettings s;
    s.numbered = true;
    s.length = 8;
    // Eight bytes from 0x1F8 end exactly with Code. From 0x1FC they reach 0x203, over the border
    // into Trim, which is allowed because the two regions touch. From 0x20C they run past 0x20F,
    // and 0xFC lies before the first region.
    for (const auto& [address, inside] : {std::pair{0x100u, true}, {0x1F8u, true}, {0x1FCu, true}, {0x20Cu, false},
                                          {0xFCu, false}}) {
        s.address = address;
        EXPECT_EQ(KVSerialOutsideMap(s, map).empty(), inside) << std::hex << address << ": " << KVSerialOutsideMap(s, map);
    }
    // The message gives the first byte that is in no region, 0x210, and not the start of the
    // field, which is still inside Trim.
    s.address = 0x20C;
    EXPECT_EQ(KVSerialOutsideMap(s, map),
              "[Serial] Address=0x20C Length=8 (0x20C-0x213): 0x210 is in no region of the chip's memory map");
}

}  // namespace
