/*
 * Pins down the byte layout of the editor's data file and the checks made when one is read.
 * Expected files are assembled here by hand from a marker, a header, records and a CRC, then
 * compared with what EditorDataImage seals or handed to KVParseEditorData. Addresses, record
 * lengths and the CRC are stored low byte first, and the CRC fills the last four bytes and covers
 * everything before them. The final tests go through the disk and check the wording of file
 * errors.
 */
#include "omniburn/core/image/EditorDataFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shared/common/Crc32.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sixteen bytes: eleven characters and five zeros. The zeros belong to the marker, and a file with
// another byte in their place is refused.
const Bytes kMarker = {'O', 'M', 'N', 'B', ' ', 'E', 'D', 'I', 'T', 'O', 'R', 0, 0, 0, 0, 0};

// Low byte first, so 0x1F80 is written as 80 1F 00 00.
void Put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Appends the CRC of everything so far.
Bytes Sealed(Bytes bytes) {
    Put32(bytes, KVCrc32(bytes.data(), bytes.size()));
    return bytes;
}

Bytes TwoRecords() {
    EditorDataImage image;
    const uint8_t first[3] = {1, 2, 3};
    const uint8_t second[1] = {0xEE};
    image.Append(0x1F80, first, 3);
    // An address near the top of the 32-bit range shows whether all four of its bytes survive.
    image.Append(0xFFFFFFF0, second, 1);
    return image.Sealed();
}

TEST(EditorDataFile, EmptyImageIsMarkerHeaderAndCrc) {
    const Bytes sealed = EditorDataImage().Sealed();
    Bytes expected = kMarker;
    // The header opens with its own length in two bytes, low byte first. Here it is 4 and includes
    // those two, so the empty file has 16 + 4 + 4 = 24 bytes.
    expected.insert(expected.end(), {0x04, 0x00, 0x00, 0x01});
    ASSERT_EQ(sealed.size(), 24u);
    EXPECT_EQ(Bytes(sealed.begin(), sealed.begin() + 20), expected);
    EXPECT_EQ(sealed, Sealed(expected));
}

TEST(EditorDataFile, RecordsFollowTheHeaderInOrder) {
    const Bytes sealed = TwoRecords();
    Bytes expected = kMarker;
    expected.insert(expected.end(), {0x04, 0x00, 0x00, 0x01});
    // A record is its address, its length and then that many bytes: 0x1F80, 3 and the bytes 1 2 3.
    expected.insert(expected.end(), {0x80, 0x1F, 0, 0, 3, 0, 0, 0, 1, 2, 3});
    expected.insert(expected.end(), {0xF0, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xEE});
    EXPECT_EQ(sealed, Sealed(expected));

    std::vector<STFileRegInfo> records;
    ASSERT_TRUE(KVParseEditorData(sealed.data(), sealed.size(), records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].address, 0x1F80u);
    EXPECT_EQ(records[0].length, 3u);
    EXPECT_EQ(records[0].data, (Bytes{1, 2, 3}));
    EXPECT_EQ(records[1].address, 0xFFFFFFF0u);
    EXPECT_EQ(records[1].data, (Bytes{0xEE}));
}

TEST(EditorDataFile, LongerHeaderIsSkipped) {
    Bytes bytes = kMarker;
    // A length of 8 takes in four extra bytes, so the first record starts at 16 + 8 = 24. A parser
    // that assumed a header of 4 would read AA BB CC DD as an address.
    bytes.insert(bytes.end(), {0x08, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD});
    bytes.insert(bytes.end(), {0x10, 0, 0, 0, 0, 0, 0, 0});  // a record of no bytes
    std::vector<STFileRegInfo> records;
    const Bytes sealed = Sealed(bytes);
    ASSERT_TRUE(KVParseEditorData(sealed.data(), sealed.size(), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].address, 0x10u);
    EXPECT_TRUE(records[0].data.empty());
}

TEST(EditorDataFile, EveryChangedByteMakesTheFileInvalid) {
    const Bytes good = TwoRecords();
    for (size_t i = 0; i < good.size(); ++i) {
        Bytes bad = good;
        // A CRC-32 catches any single flipped bit, wherever it sits; a flip in the stored CRC
        // itself breaks the match just as well.
        bad[i] ^= 0x01;
        // Starts with one entry, so the check below proves that refusing a file also empties the
        // caller's list.
        std::vector<STFileRegInfo> records(1);
        EXPECT_FALSE(KVParseEditorData(bad.data(), bad.size(), records)) << "byte " << i;
        EXPECT_TRUE(records.empty());
    }
}

struct InvalidCase {
    const char* what;
    Bytes body;  // sealed with a correct CRC unless noted
    // False leaves the body as it stands, for files that are too short or end in a wrong CRC.
    bool seal;
};
void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.what; }

// The given bytes follow the marker directly, so they begin with the header's length field.
Bytes Header(std::initializer_list<uint8_t> rest) {
    Bytes bytes = kMarker;
    bytes.insert(bytes.end(), rest);
    return bytes;
}

class EditorDataInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(EditorDataInvalid, Refused) {
    const InvalidCase& c = GetParam();
    const Bytes bytes = c.seal ? Sealed(c.body) : c.body;
    std::vector<STFileRegInfo> records;
    EXPECT_FALSE(KVParseEditorData(bytes.data(), bytes.size(), records));
}

// A sealed case carries a correct CRC, so the CRC check cannot be what refuses it. The record that
// is too long claims 9 bytes where only 2 come before the CRC, and the piece of five bytes is too
// short for the eight that hold an address and a length. In the case without a CRC, the last four
// bytes of the file are header bytes.
INSTANTIATE_TEST_SUITE_P(Files, EditorDataInvalid, ::testing::Values(
    InvalidCase{"empty", {}, false},
    InvalidCase{"marker only", kMarker, false},
    InvalidCase{"marker in lower case", {'o', 'M', 'N', 'B', ' ', 'E', 'D', 'I', 'T', 'O', 'R', 0, 0, 0, 0, 0, 4, 0, 0, 1}, true},
    InvalidCase{"marker without its zero bytes", {'O', 'M', 'N', 'B', ' ', 'E', 'D', 'I', 'T', 'O', 'R', 'S', 0, 0, 0, 0, 4, 0, 0, 1}, true},
    InvalidCase{"header length below its own two bytes", Header({0x01, 0x00}), true},
    InvalidCase{"header longer than the file", Header({0x40, 0x00, 0x00, 0x01}), true},
    InvalidCase{"no CRC", Header({0x04, 0x00, 0x00, 0x01}), false},
    InvalidCase{"record longer than the file", Header({0x04, 0, 0, 1, 0x10, 0, 0, 0, 9, 0, 0, 0, 1, 2}), true},
    InvalidCase{"piece of five bytes before the CRC", Header({0x04, 0, 0, 1, 1, 2, 3, 4, 5}), true},
    InvalidCase{"CRC of another content", Header({0x04, 0, 0, 1, 0, 0, 0, 0}), false}),
    CaseName());

TEST(EditorDataFile, WriteThenReadGivesTheSameBytes) {
    TempDir dir;
    const std::string path = dir.File("trim.bin");
    std::string error;
    // Sealing depends only on the records, so each call of TwoRecords gives the same bytes and a
    // later call can serve as the expected value.
    ASSERT_TRUE(KVWriteWholeFile(path, TwoRecords(), error)) << error;
    Bytes back;
    ASSERT_TRUE(KVReadWholeFile(path, back, error)) << error;
    EXPECT_EQ(back, TwoRecords());
}

TEST(EditorDataFile, FileErrorsNameThePathAndTheReason) {
    TempDir dir;
    Bytes bytes;
    std::string error;
    const std::string missing = dir.File("missing.bin");
    EXPECT_FALSE(KVReadWholeFile(missing, bytes, error));
    // The reason is the system's own error text, so the expected wording is that of Linux.
    EXPECT_EQ(error, missing + ": No such file or directory");

    // The path exists but is a folder, which has to be reported with a reason of its own and not
    // as an empty file.
    EXPECT_FALSE(KVReadWholeFile(dir.Path().string(), bytes, error));
    EXPECT_EQ(error, dir.Path().string() + ": Is a directory");

    const std::string nowhere = dir.File("no/such/folder/trim.bin");
    EXPECT_FALSE(KVWriteWholeFile(nowhere, TwoRecords(), error));
    EXPECT_EQ(error, nowhere + ": No such file or directory");
    // Writing does not create missing folders on the way, and the failed attempt leaves nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace
