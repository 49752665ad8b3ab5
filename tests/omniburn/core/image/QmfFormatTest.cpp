// The .qmf format: round trips, the checks of a load, and saves that fail
// without touching the previous file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "shared/KVProgramFile.h"
#include "omniburn/core/image/ProgramFileProblem.h"
#include "tests/omniburn/core/image/RomFileSupport.h"
#include "tests/support/CaseName.h"

namespace {

// These tests drive the .qmf loader and saver through files in temporary folders and compare the
// result with QmfImage, a description that QmfBody and WithDigest turn into bytes without using
// the code under test. Round trips check that nothing is lost, QmfChecks damages one field at a
// time under a correct digest, and the byte-change and truncation tests cover damage that the
// digest or the lengths must catch. The QmfSave fixture covers saves that must fail and leave the
// folder as it was. Loads go through the shared Load helper, which also expects a null file
// pointer after a failure.
Loaded LoadQmf(const std::string& path) { return Load(PF_LoadQmf, path); }

// Compares blocks, ID with mask, and trailing data, and expects a freshly loaded file to be
// unmodified. The ASSERT leaves only this helper, so the calling test carries on after it.
void ExpectHolds(ProgramFile* file, const QmfImage& image) {
    EXPECT_EQ(BlocksOf(file), image.blocks);
    uint8_t idInfo[512];
    ASSERT_EQ(PF_GetIdInfo(file, idInfo), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(idInfo), 512), image.id + image.mask);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->trailing), KVTrailingLength(file)), image.trailing);
    EXPECT_FALSE(PF_IsModified(file));
}

TEST(QmfFormat, RoundTripKeepsEveryByte) {
    std::mt19937 random(2024);
    TempDir dir;
    for (int round = 0; round < 6; ++round) {
        const QmfImage image = RandomQmfImage(random, 1 + random() % 40, 1 + random() % 600);
        const std::string bytes = WithDigest(QmfBody(image));
        Loaded loaded = LoadQmf(dir.Write("a.qmf", bytes));
        ASSERT_EQ(loaded.result, 0) << "round " << round;
        ExpectHolds(loaded.file.get(), image);

        // The input's digest came from openssl, so equal bytes after the save also prove the
        // digest the save computed.
        ASSERT_EQ(PF_SaveQmf(loaded.file.get(), dir.File("b.qmf").c_str()), 0);
        EXPECT_EQ(TempDir::Read(dir.File("b.qmf")), bytes) << "round " << round;
        Loaded again = LoadQmf(dir.File("b.qmf"));
        ASSERT_EQ(again.result, 0);
        ExpectHolds(again.file.get(), image);
    }
}

TEST(QmfFormat, BlocksAddedInMemorySaveAndLoadBack) {
    std::mt19937 random(99);
    TempDir dir;
    ProgramFile* raw = nullptr;
    ASSERT_EQ(PF_LoadBin(&raw, dir.Write("seed.bin", RandomBytes(random, 100)).c_str()), 0);
    ProgramFilePtr file(raw);
    QmfImage image = RandomQmfImage(random, 300, 64);
    for (BlockImage& block : image.blocks) {
        // The seed image occupies addresses 0 to 99, and the random blocks start near 0 too.
        // Moving them all up by 0x10000 keeps their gaps and rules out an overlap with the seed.
        block.start += 0x10000;
        ASSERT_EQ(PF_AddBlock(file.get(), block.name.c_str(), block.start, uint32_t(block.bytes.size()),
                              reinterpret_cast<const uint8_t*>(block.bytes.data())),
                  0);
    }
    ASSERT_EQ(PF_SaveQmf(file.get(), dir.File("out.qmf").c_str()), 0);

    const std::string saved = TempDir::Read(dir.File("out.qmf"));
    ASSERT_GT(saved.size(), 32u);
    // The last 32 bytes must be the SHA-256 of everything before them, checked here against
    // openssl.
    EXPECT_EQ(saved.substr(saved.size() - 32), Sha256(saved.substr(0, saved.size() - 32)));
    Loaded loaded = LoadQmf(dir.File("out.qmf"));
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(BlocksOf(loaded.file.get()), BlocksOf(file.get()));
}

TEST(QmfFormat, RawImageSavesWithItsDerivedHeader) {
    std::mt19937 random(5);
    TempDir dir;
    const std::string data = RandomBytes(random, 1000);
    ProgramFile* raw = nullptr;
    ASSERT_EQ(PF_LoadBin(&raw, dir.Write("image.bin", data).c_str()), 0);
    ProgramFilePtr file(raw);
    // Inverting all bits guarantees a value different from the old one, whatever the random byte
    // was.
    const uint8_t changed = uint8_t(~data[7]);
    ASSERT_EQ(PF_Write(file.get(), 7, 1, &changed), 0);
    ASSERT_EQ(PF_SaveQmf(file.get(), dir.File("image.qmf").c_str()), 0);
    EXPECT_TRUE(PF_IsModified(file.get())) << "the owner clears the mark, not the save";

    std::string expected = data;
    expected[7] = char(changed);
    QmfImage image;
    // A raw image becomes one unnamed block at address 0; ID and mask stay at QmfImage's zero
    // bytes and the trailing data stays empty.
    image.blocks = {{"", 0, expected}};
    const std::string saved = TempDir::Read(dir.File("image.qmf"));
    EXPECT_EQ(saved, WithDigest(QmfBody(image)));
    EXPECT_EQ(saved.substr(518, 2), Le16(1));
    // Trailing data would begin after the 528-byte header, one 40-byte record and 1000 data bytes,
    // at offset 1568, even though there is none.
    EXPECT_EQ(saved.substr(520, 4), Le32(528 + 40 + 1000));
    // The save must also bring the header in memory in line with the 528 bytes it wrote.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(file->header), 528), saved.substr(0, 528));
}

// A file of two named blocks; each case damages its bytes and gives it a
// correct digest, so the check under test is the one that must refuse it.
struct HeaderCase {
    const char* what;
    // Runs on the body before the digest is added, and must keep offsets valid for the other
    // fields it relies on.
    std::function<void(std::string&)> damage;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HeaderCase.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.what; }

class QmfChecks : public ::testing::TestWithParam<HeaderCase> {};

constexpr size_t kFirstRecord = 528;
// 528 + 40 + 16 = 584: the header, the first record and the 16 bytes of "boot". Changing the size
// of that block in the test moves this offset.
constexpr size_t kSecondRecord = kFirstRecord + 40 + 16;

TEST_P(QmfChecks, RefuseWithTheirOwnCode) {
    QmfImage image;
    // 9 characters and 247 zeros make exactly 256 bytes; QmfBody does not pad the ID, so another
    // length would shift every later field.
    image.id = "chip-4631" + std::string(247, '\0');
    image.blocks = {{"boot", 0x100, std::string(16, 'b')}, {"main", 0x200, std::string(8, 'm')}};
    image.trailing = "tail";
    std::string body = QmfBody(image);
    GetParam().damage(body);
    TempDir dir;
    EXPECT_EQ(LoadQmf(dir.Write("case.qmf", WithDigest(body))).result, GetParam().expected);
}

// Overwrites only as many bytes as the field has, so the rest of the 32-byte name keeps its zeros:
// 30 characters leave two of them, 31 leave one, 32 leave none.
void SetName(std::string& body, size_t record, const std::string& field) { body.replace(record, field.size(), field); }

// "boot" covers 0x100 to 0x10F, so a start of 0x10F shares one byte with it. "main" has 8 bytes:
// from 0xFFFFFFF8 its last byte is at 0xFFFFFFFF, which is allowed, while 0xFFFFFFF9 is one too
// far. With a count of 3, only "tail" and the digest remain, 36 bytes, too few for a 40-byte
// record.
INSTANTIATE_TEST_SUITE_P(
    QmfFormat, QmfChecks,
    ::testing::Values(
        HeaderCase{"intact", [](std::string&) {}, 0},
        HeaderCase{"format 31", [](std::string& b) { b[4] = 31; }, KV_PF_FILE_FORMAT_NOT_SUPPORT},
        HeaderCase{"format 33", [](std::string& b) { b[4] = 33; }, KV_PF_FILE_FORMAT_NOT_SUPPORT},
        HeaderCase{"format high byte", [](std::string& b) { b[5] = 1; }, KV_PF_FILE_FORMAT_NOT_SUPPORT},
        HeaderCase{"magic Q", [](std::string& b) { b[0] = 'q'; }, KV_PF_INVALID_FILE},
        HeaderCase{"magic M", [](std::string& b) { b[1] = 'N'; }, KV_PF_INVALID_FILE},
        HeaderCase{"magic F", [](std::string& b) { b[2] = 0; }, KV_PF_INVALID_FILE},
        HeaderCase{"fourth magic byte unchecked", [](std::string& b) { b[3] = 'X'; }, 0},
        HeaderCase{"trailing offset unread", [](std::string& b) { b[521] ^= 0x5A; }, 0},
        HeaderCase{"name field without a zero byte",
                   [](std::string& b) { SetName(b, kSecondRecord, std::string(32, 'z')); }, KV_PF_BLOCK_NAME_TOO_LONG},
        HeaderCase{"name of 31 characters", [](std::string& b) { SetName(b, kSecondRecord, std::string(31, 'z')); },
                   KV_PF_BLOCK_NAME_TOO_LONG},
        HeaderCase{"name of 30 characters", [](std::string& b) { SetName(b, kSecondRecord, std::string(30, 'z')); },
                   0},
        HeaderCase{"bytes after the terminator ignored", [](std::string& b) { b[kSecondRecord + 20] = 'q'; }, 0},
        HeaderCase{"same name twice", [](std::string& b) { SetName(b, kSecondRecord, "boot"); },
                   KV_PF_BLOCK_HAS_EXIST},
        HeaderCase{"overlapping blocks", [](std::string& b) { b.replace(kSecondRecord + 32, 4, Le32(0x10F)); },
                   KV_PF_ADDR_OVERLAP},
        HeaderCase{"a block that ends at the last address",
                   [](std::string& b) { b.replace(kSecondRecord + 32, 4, Le32(0xFFFFFFF8)); }, 0},
        HeaderCase{"a block past the last address",
                   [](std::string& b) { b.replace(kSecondRecord + 32, 4, Le32(0xFFFFFFF9)); }, KV_PF_INVALID_FILE},
        HeaderCase{"a block past the last address that would wrap onto none",
                   [](std::string& b) { b.replace(kSecondRecord + 32, 4, Le32(0xFFFFFFFF)); }, KV_PF_INVALID_FILE},
        HeaderCase{"length past the end", [](std::string& b) { b.replace(kSecondRecord + 36, 4, Le32(0xFFFFFFF0)); },
                   KV_PF_INVALID_FILE},
        HeaderCase{"trailing length past the end", [](std::string& b) { b.replace(524, 4, Le32(0x7FFFFFFF)); },
                   KV_PF_INVALID_FILE},
        HeaderCase{"one block more than there is", [](std::string& b) { b.replace(518, 2, Le16(3)); },
                   KV_PF_INVALID_FILE}),
    CaseName());

TEST(QmfFormat, ABlockPastTheAddressSpaceIsRefusedWithItsReason) {
    QmfImage image;
    // The second block would end at 0x100000002. The message counts blocks from zero, so it is
    // called block 1.
    image.blocks = {{"", 0x100, "ab"}, {"", 0xFFFFFFFE, "abcd"}};
    TempDir dir;
    EXPECT_EQ(LoadQmf(dir.Write("wraps.qmf", WithDigest(QmfBody(image)))).result, KV_PF_INVALID_FILE);
    EXPECT_EQ(KVProgramFileProblem(), "block 1 at 0xFFFFFFFE of 4 bytes runs past address 0xFFFFFFFF");
}

TEST(QmfFormat, MissingAndEmptyFilesAreInvalid) {
    TempDir dir;
    EXPECT_EQ(LoadQmf(dir.File("absent.qmf")).result, KV_PF_INVALID_FILE);
    EXPECT_EQ(LoadQmf(dir.Write("empty.qmf", "")).result, KV_PF_INVALID_FILE);
}

// The load as the format describes it, written independently: what a file
// must give. Damaged files never carry a matching digest, so a file that
// passes every structural check is refused by the digest.
int ExpectedCode(const std::string& file, bool intact) {
    if (file.size() < 528) return KV_PF_INVALID_FILE;
    if (file.compare(0, 3, "QMF") != 0) return KV_PF_INVALID_FILE;
    // Reads n bytes, lowest first, starting from the highest; the cast to uint8_t stops a negative
    // char from spreading its sign into the upper bits.
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(file[at + i]);
        return v;
    };
    if (le(4, 2) != 32) return KV_PF_FILE_FORMAT_NOT_SUPPORT;
    std::vector<BlockImage> blocks;
    size_t at = 528;
    for (uint32_t i = 0, count = le(518, 2); i < count; ++i) {
        // The subtraction cannot wrap: at begins at 528, which the size check covers, and moves on
        // only after the remaining bytes have been checked.
        if (file.size() - at < 40) return KV_PF_INVALID_FILE;
        const std::string field = file.substr(at, 32);
        const uint32_t start = le(at + 32, 4), length = le(at + 36, 4);
        at += 40;
        if (file.size() - at < length) return KV_PF_INVALID_FILE;
        // Without a zero byte find returns npos and the name is all 32 characters, which
        // ClashByRule refuses as too long.
        const std::string name = field.substr(0, field.find('\0'));
        // Blocks are judged in file order, so a clash in an early block decides the code even when
        // a later record is cut short.
        if (int clash = ClashByRule(blocks, name, start, length)) return clash;
        blocks.push_back({name, start, file.substr(at, length)});
        at += length;
    }
    // The 64-bit constant keeps the sum from wrapping: a trailing length of 0xFFFFFFFF plus 32
    // would be 31 in 32 bits and pass.
    if (file.size() - at < le(524, 4) + 32ull) return KV_PF_INVALID_FILE;
    return intact ? 0 : KV_PF_INVALID_FILE;
}

TEST(QmfFormat, EverySingleByteChangeIsRefused) {
    std::mt19937 random(31);
    QmfImage image = RandomQmfImage(random, 5, 24);
    // Changing the zero at index 30 makes the name 31 characters long. The random names start with
    // a digit or are empty, so this one duplicates none of them.
    image.blocks[0].name = std::string(30, 'Z');  // one more character is too long
    const std::string original = WithDigest(QmfBody(image));
    TempDir dir;
    const std::string path = dir.File("changed.qmf");
    // The model and the loader must both accept the undamaged file first, or agreement on refusals
    // would prove little.
    ASSERT_EQ(ExpectedCode(original, true), 0);
    ASSERT_EQ(LoadQmf(dir.Write("changed.qmf", original)).result, 0);

    std::map<int, int> seen;
    for (size_t position = 0; position < original.size(); ++position) {
        // Low bit, a middle bit, top bit and all bits: XOR with a nonzero value always alters the
        // byte.
        for (int change : {0x01, 0x10, 0x80, 0xFF}) {
            std::string changed = original;
            changed[position] = char(changed[position] ^ change);
            dir.Write("changed.qmf", changed);
            const int result = LoadQmf(path).result;
            ASSERT_EQ(result, ExpectedCode(changed, false)) << "byte " << position << " ^ 0x" << std::hex << change;
            // Pins the code without the model: no change to either byte can leave the value at 32.
            if (position == 4 || position == 5) {
                ASSERT_EQ(result, KV_PF_FILE_FORMAT_NOT_SUPPORT);
            }
            ++seen[result];
        }
    }
    // The sample reaches the checks that come before the digest.
    for (int code : {KV_PF_INVALID_FILE, KV_PF_FILE_FORMAT_NOT_SUPPORT, KV_PF_BLOCK_NAME_TOO_LONG, KV_PF_ADDR_OVERLAP})
        EXPECT_GT(seen[code], 0) << code;
}

// Every prefix of a small file is refused; run under valgrind as well, so a
// half-built file that leaks or an out-of-bounds read fails the build.
TEST(QmfTruncated, EveryCutLengthIsRefused) {
    QmfImage image;
    image.id = "truncated" + std::string(247, '\0');
    // The empty last block makes some cuts fall in or right after a record with no data. No names
    // or addresses clash, so every cut must give the same code.
    image.blocks = {{"one", 0x10, std::string(20, '1')}, {"", 0x40, std::string(9, '2')}, {"three", 0x80, ""}};
    image.trailing = "trailing";
    const std::string whole = WithDigest(QmfBody(image));
    TempDir dir;
    ASSERT_EQ(LoadQmf(dir.Write("cut.qmf", whole)).result, 0);
    // Runs from the empty file up to one byte short of the whole 717 bytes, so cuts inside the
    // digest are included.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        ASSERT_EQ(LoadQmf(dir.Write("cut.qmf", whole.substr(0, cut))).result, KV_PF_INVALID_FILE) << "cut at " << cut;
}

class QmfSave : public ::testing::Test {
protected:
    // Leaves exactly two entries in the folder, target.qmf and image.bin, which
    // ExpectTargetUntouched counts on.
    void SetUp() override {
        m_target = m_dir.Write("target.qmf", "previous content");
        ProgramFile* raw = nullptr;
        ASSERT_EQ(PF_LoadBin(&raw, m_dir.Write("image.bin", std::string(64 << 10, 'i')).c_str()), 0);
        m_file.reset(raw);
    }
    void ExpectTargetUntouched() {
        EXPECT_EQ(TempDir::Read(m_target), "previous content");
        size_t entries = 0;
        // The iterator also returns names that start with a dot, so a hidden temporary file would
        // raise the count.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) ++entries;
        EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
    }

    // Declared first and so destroyed last, after the program file has been closed.
    TempDir m_dir;
    std::string m_target;
    ProgramFilePtr m_file;
};

TEST_F(QmfSave, FailedWriteKeepsThePreviousFile) {
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit goes down, so the process may raise it again without privileges.
    small.rlim_cur = 4096;  // the image is larger: its write fails part-way
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error the save can report.
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = PF_SaveQmf(m_file.get(), m_target.c_str());
    // The limit applies to the whole process, so it is restored before the checks, and the result
    // is kept in a variable until then.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, KV_PF_SAVE_FAILED);
    ExpectTargetUntouched();
}

TEST_F(QmfSave, MoreBlocksThanTheCountHoldsAreRefused) {
    const uint8_t byte = 0;
    // Adds 65534 blocks to the one already loaded, giving 65535, the largest 16-bit count. They
    // lie at 0x100001 to 0x10FFFE, clear of the 64 KiB image, and empty names never clash.
    for (uint32_t i = 1; i < 65535; ++i) ASSERT_EQ(PF_AddBlock(m_file.get(), "", 0x100000 + i, 1, &byte), 0);
    ASSERT_EQ(PF_GetBlockCount(m_file.get()), 65535);
    const std::string fits = m_dir.File("fits.qmf");
    ASSERT_EQ(PF_SaveQmf(m_file.get(), fits.c_str()), 0);
    Loaded loaded = LoadQmf(fits);
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(PF_GetBlockCount(loaded.file.get()), 65535);
    // Removed so that the folder is back to the two entries checked at the end.
    std::filesystem::remove(fits);

    ASSERT_EQ(PF_AddBlock(m_file.get(), "", 0x200000, 1, &byte), 0);
    // A count of 65536 would become 0 in 16 bits; the refused save must leave the header in memory
    // as it was, not just the file.
    const std::string headerBefore(reinterpret_cast<char*>(m_file->header), 528);
    EXPECT_EQ(PF_SaveQmf(m_file.get(), m_target.c_str()), KV_PF_SAVE_FAILED);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m_file->header), 528), headerBefore);
    ExpectTargetUntouched();
}

TEST_F(QmfSave, UnwritablePathsFail) {
    EXPECT_EQ(PF_SaveQmf(m_file.get(), m_dir.File("missing/folder.qmf").c_str()), KV_PF_SAVE_FAILED);
    EXPECT_EQ(PF_SaveQmf(m_file.get(), nullptr), KV_PF_SAVE_FAILED);
    std::filesystem::remove(m_dir.File("image.bin"));
    // The directory takes the name of the removed image.bin, so the folder still has two entries,
    // and a save onto it must fail without replacing it.
    std::filesystem::create_directory(m_dir.File("image.bin"));
    EXPECT_EQ(PF_SaveQmf(m_file.get(), m_dir.File("image.bin").c_str()), KV_PF_SAVE_FAILED);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("image.bin")));
    ExpectTargetUntouched();
}

}  // namespace
