// The program file object: adding blocks, reading and writing through them,
// handles and result names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "shared/KVProgramFile.h"
#include "tests/omniburn/core/image/RomFileSupport.h"
#include "tests/support/CaseName.h"

namespace {

// An empty program file: a .bin of no bytes has one block, so start from
// that and compare from the second block on.
class ProgramFileTest : public ::testing::Test {
protected:
    // Leaves one block without bytes at index 0, so counts in the tests below start at 1.
    void SetUp() override {
        ProgramFile* raw = nullptr;
        ASSERT_EQ(PF_LoadBin(&raw, m_dir.Write("empty.bin", "").c_str()), 0);
        m_file.reset(raw);
    }
    int Add(const char* name, uint32_t start, uint32_t length) {
        // Fills the block with the low byte of its start, so 0x110 gives bytes of 0x10. The string
        // is gone when Add returns, yet AddBlock compares the data afterwards, so the test relies
        // on the file object holding its own copy.
        std::string bytes(length, char(start));
        return PF_AddBlock(m_file.get(), name, start, length, reinterpret_cast<const uint8_t*>(bytes.data()));
    }

    // Declared before m_file and therefore destroyed after it: the file object is closed first.
    TempDir m_dir;
    ProgramFilePtr m_file;
};

// name is a borrowed pointer: it must outlive the test, as string literals and the globals k30 and
// k31 do.
struct NewBlock {
    const char* name;
    uint32_t start;
    uint32_t length;
};

// The earlier blocks are added in the order given and must all be accepted; expected is the result
// for the added one alone.
struct AddCase {
    const char* what;
    std::vector<NewBlock> earlier;
    NewBlock added;
    int expected;
};

void PrintTo(const AddCase& c, std::ostream* out) { *out << c.what; }

// ProgramFileTest already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class AddBlock : public ProgramFileTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddBlock, FollowsTheClashRule) {
    const AddCase& c = GetParam();
    for (const NewBlock& block : c.earlier) ASSERT_EQ(Add(block.name, block.start, block.length), 0);
    EXPECT_EQ(Add(c.added.name, c.added.start, c.added.length), c.expected);
    // The empty block from SetUp, the earlier blocks, and the new one only if it was accepted.
    const int count = 1 + int(c.earlier.size()) + (c.expected == 0);
    ASSERT_EQ(PF_GetBlockCount(m_file.get()), count) << "a refused block leaves no trace";
    if (c.expected != 0) return;
    // An accepted block is the last one whatever its address: blocks keep the order in which they
    // were added.
    const __SKVProgramBlock* block = PF_GetBlock(m_file.get(), count - 1);
    EXPECT_STREQ(block->name, c.added.name);
    EXPECT_EQ(block->start, c.added.start);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->data), block->length),
              std::string(c.added.length, char(c.added.start)));
    // The name field must be zero from its terminator up to byte 32, so no stray bytes remain
    // behind a short name.
    EXPECT_TRUE(std::all_of(block->name + std::strlen(block->name), block->name + 32, [](char ch) { return ch == 0; }));
}

// The longest name accepted and one character more. They are globals because the cases keep only
// their c_str() pointers.
const std::string k30(30, 'n');
const std::string k31(31, 'n');

// Block ends are exclusive: 0x100 + 0x10 = 0x110 is free for the next block, and 0x110 + 0x1F0 =
// 0x300 just fills the gap. When a new block clashes with several, the first earlier block it
// clashes with decides the code, be it by name or by address. A name that is too long is reported
// ahead of a clash, and so is a range past 0xFFFFFFFF, such as 0xFFFFFFFE + 4.
INSTANTIATE_TEST_SUITE_P(
    ProgramFile, AddBlock,
    ::testing::Values(
        AddCase{"name of 30 characters", {}, {k30.c_str(), 0x100, 1}, 0},
        AddCase{"name of 31 characters", {}, {k31.c_str(), 0x100, 1}, KV_PF_BLOCK_NAME_TOO_LONG},
        AddCase{"long name beats a clash", {{"a", 0x100, 0x10}}, {k31.c_str(), 0x100, 1}, KV_PF_BLOCK_NAME_TOO_LONG},
        AddCase{"adjacent after", {{"", 0x100, 0x10}}, {"", 0x110, 1}, 0},
        AddCase{"adjacent before", {{"", 0x100, 0x10}}, {"", 0xF0, 0x10}, 0},
        AddCase{"straddles an end", {{"", 0x100, 0x10}, {"", 0x110, 1}}, {"", 0x10F, 2}, KV_PF_ADDR_OVERLAP},
        AddCase{"covers a block", {{"", 0x100, 0x10}}, {"", 0xF0, 0x40}, KV_PF_ADDR_OVERLAP},
        AddCase{"inside a block", {{"", 0x100, 0x10}}, {"", 0x104, 2}, KV_PF_ADDR_OVERLAP},
        AddCase{"meets the block before it", {{"", 0x300, 0x10}, {"", 0x100, 0x10}}, {"", 0x10F, 2},
                KV_PF_ADDR_OVERLAP},
        AddCase{"fits a gap between", {{"", 0x300, 0x10}, {"", 0x100, 0x10}}, {"", 0x110, 0x1F0}, 0},
        AddCase{"empty block inside a block", {{"", 0x100, 0x10}}, {"", 0x104, 0}, 0},
        AddCase{"two empty names", {{"", 0x100, 0x10}}, {"", 0x200, 0x10}, 0},
        AddCase{"same name elsewhere", {{"boot", 0x100, 0x10}}, {"boot", 0x9000, 4}, KV_PF_BLOCK_HAS_EXIST},
        AddCase{"same name without bytes", {{"boot", 0x100, 0x10}}, {"boot", 0x9000, 0}, KV_PF_BLOCK_HAS_EXIST},
        AddCase{"names are case-sensitive", {{"boot", 0x100, 0x10}}, {"Boot", 0x9000, 4}, 0},
        AddCase{"earlier name beats a later overlap", {{"a", 0x0, 0x10}, {"b", 0x100, 0x10}}, {"a", 0x105, 1},
                KV_PF_BLOCK_HAS_EXIST},
        AddCase{"earlier overlap beats a later name", {{"a", 0x0, 0x10}, {"b", 0x100, 0x10}}, {"b", 0x5, 1},
                KV_PF_ADDR_OVERLAP},
        AddCase{"top of the address space", {{"", 0xFFFFFFF0, 0x10}}, {"", 0xFFFFFFEF, 1}, 0},
        AddCase{"last address taken", {{"", 0xFFFFFFF0, 0x10}}, {"", 0xFFFFFFFF, 1}, KV_PF_ADDR_OVERLAP},
        AddCase{"past the last address", {}, {"", 0xFFFFFFFE, 4}, KV_PF_BAD_PARAMETER},
        AddCase{"past the last address onto a block at 0", {{"", 0, 0x10}}, {"", 0xFFFFFFFF, 2}, KV_PF_BAD_PARAMETER}),
    CaseName());

// Random blocks anywhere, or mostly each past the one before (as files
// come) with empty ones and a few anywhere between, so that the ordered
// blocks fall into several runs.
struct Layout {
    const char* what;
    bool ascending;
};

void PrintTo(const Layout& c, std::ostream* out) { *out << c.what; }

class RandomBlocks : public ProgramFileTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(RandomBlocks, AddsAndReadsMatchTheRule) {
    std::mt19937 random(7);
    // Starts with the block that SetUp loaded, so model and file agree index by index.
    std::vector<BlockImage> model = BlocksOf(m_file.get());
    // A name that is not empty can be taken only once, so three of the seven choices are empty to
    // let blocks in after a to d are used up.
    const char* names[] = {"", "", "", "a", "b", "c", "d"};
    uint32_t next = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = names[random() % 7];
        const bool anywhere = !GetParam().ascending || random() % 10 == 0;
        // In ascending order a block starts 0 to 3 bytes past the previous end, which gives both
        // adjacent blocks and small gaps.
        const uint32_t start = anywhere ? random() % 0x4000 : next + random() % 4;
        // One block in five has no bytes. Ascending blocks stay at 1 to 4 bytes, the others reach
        // 47 and so overlap often.
        const uint32_t length = random() % 5 == 0 ? 0 : GetParam().ascending ? 1 + random() % 4 : random() % 48;
        // Moves on even if the add is then refused; the refused range simply becomes a gap.
        if (!anywhere) next = start + length;
        const std::string bytes = RandomBytes(random, length);
        // The expected code comes from the plain rule applied to the model, not from the object
        // under test.
        const int expected = ClashByRule(model, name, start, length);
        ASSERT_EQ(PF_AddBlock(m_file.get(), name.c_str(), start, length, reinterpret_cast<const uint8_t*>(bytes.data())),
                  expected)
            << "add " << i;
        if (expected == 0) model.push_back({name, start, bytes});
    }
    // Compares order, names, addresses and bytes in one go, which also shows that refused adds
    // changed nothing.
    ASSERT_EQ(BlocksOf(m_file.get()), model);
    for (int i = 0; i < 2000; ++i) {
        // Addresses reach 0x100 past the larger of 0x4000 and next, so some reads start where no
        // block is.
        const uint32_t address = random() % (std::max(next, 0x4000u) + 0x100), count = 1 + random() % 64;
        std::string expected, got(count, '\0');
        for (uint32_t at = address; at < address + count; ++at) {
            // Accepted blocks do not overlap, so at most one holds an address. The start is tested
            // first, which keeps at - b.start from wrapping; a block without bytes holds nothing.
            auto holder = std::find_if(model.begin(), model.end(), [at](const BlockImage& b) {
                return b.start <= at && at - b.start < b.bytes.size();
            });
            // Reading ends at the first address without a block, even if later ones are held
            // again.
            if (holder == model.end()) break;
            expected += holder->bytes[at - holder->start];
        }
        const int result = PF_Read(m_file.get(), address, count, reinterpret_cast<uint8_t*>(got.data()));
        ASSERT_EQ(result, expected.size() == count ? 0 : KV_PF_OUT_OF_MEM_RANGE) << std::hex << address;
        // The bytes before the gap must arrive even when the read as a whole fails.
        ASSERT_EQ(got.substr(0, expected.size()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramFile, RandomBlocks,
                         ::testing::Values(Layout{"anywhere", false}, Layout{"mostly in address order", true}),
                         CaseName());

// Blocks [0x00, 0x10) and [0x10, 0x20), then a gap, then [0x40, 0x50).
class ReadWrite : public ProgramFileTest {
protected:
    void SetUp() override {
        // Creates m_file, which the loop below adds to.
        ProgramFileTest::SetUp();
        std::mt19937 random(3);
        // Added out of address order, so a read from 0x0F on to 0x10 has to go from a later block
        // to an earlier one.
        for (uint32_t start : {0x10u, 0x00u, 0x40u}) {
            m_bytes[start] = RandomBytes(random, 0x10);
            ASSERT_EQ(PF_AddBlock(m_file.get(), "", start, 0x10, Bytes(m_bytes[start])), 0);
        }
    }
    // The pointer is valid only as long as the string. A temporary will do for a call, as in
    // Bytes(Read(...)), but the result must not be stored.
    static const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
    std::string Read(uint32_t address, uint32_t count, int expected) {
        // The filler 0x5A shows which bytes a failed read left alone.
        std::string out(count, '\x5A');
        EXPECT_EQ(PF_Read(m_file.get(), address, count, reinterpret_cast<uint8_t*>(out.data())), expected);
        return out;
    }
    // The original bytes of each block, by its start address.
    std::map<uint32_t, std::string> m_bytes;
};

TEST_F(ReadWrite, ReadCrossesAdjacentBlocksAndStopsAtAGap) {
    // Two bytes come from the end of the first block, 0x0E and 0x0F, and six from the second.
    EXPECT_EQ(Read(0x0E, 8, 0), m_bytes[0x00].substr(0x0E) + m_bytes[0x10].substr(0, 6));
    EXPECT_EQ(Read(0x1E, 4, KV_PF_OUT_OF_MEM_RANGE), m_bytes[0x10].substr(0x0E) + "\x5A\x5A");
    EXPECT_EQ(Read(0x30, 1, KV_PF_OUT_OF_MEM_RANGE), "\x5A");
    // A read of no bytes succeeds even inside the gap.
    EXPECT_EQ(Read(0x30, 0, 0), "");
    EXPECT_EQ(Read(0x00, 0x20, 0), m_bytes[0x00] + m_bytes[0x10]);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1; the read must fail instead of going on into the block
    // at 0.
    EXPECT_EQ(Read(0xFFFFFFFF, 2, KV_PF_OUT_OF_MEM_RANGE), "\x5A\x5A");
}

TEST_F(ReadWrite, WriteMarksOnlyChanges) {
    // Writes back what was just read, across two blocks: a write counts as a change only if a byte
    // differs.
    ASSERT_EQ(PF_Write(m_file.get(), 0x08, 0x10, Bytes(Read(0x08, 0x10, 0))), 0);
    EXPECT_FALSE(PF_IsModified(m_file.get())) << "unchanged bytes";

    const std::string changed(0x0C, '\xC3');
    // The range 0x1A to 0x25 runs into the gap at 0x20. The call reports an error, but its first
    // six bytes are written and mark the file as modified.
    ASSERT_EQ(PF_Write(m_file.get(), 0x1A, 0x0C, Bytes(changed)), KV_PF_OUT_OF_MEM_RANGE);
    EXPECT_TRUE(PF_IsModified(m_file.get()));
    EXPECT_EQ(Read(0x10, 0x10, 0), m_bytes[0x10].substr(0, 0x0A) + changed.substr(0, 6)) << "piece before the gap";

    PF_ClearModified(m_file.get());
    EXPECT_FALSE(PF_IsModified(m_file.get()));
    // Inverting the byte guarantees a difference, whatever the random data holds.
    const std::string flipped(1, char(~m_bytes[0x40][0]));
    ASSERT_EQ(PF_Write(m_file.get(), 0x40, 1, Bytes(flipped)), 0);
    EXPECT_TRUE(PF_IsModified(m_file.get()));
    EXPECT_EQ(Read(0x40, 1, 0), flipped);
}

TEST(ProgramFileHandle, EveryFunctionRefusesAnInvalidHandle) {
    ProgramFile notAFile{};  // its first field does not point to itself
    uint8_t buffer[512] = {};
    // The two kinds of bad handle: null, and an object that fails the self-pointer test. The
    // second lives on the stack, so PF_Close has to refuse it without freeing it.
    for (ProgramFile* file : {static_cast<ProgramFile*>(nullptr), &notAFile}) {
        EXPECT_EQ(PF_Close(file), KV_PF_INVALID_HANDLE);
        EXPECT_EQ(PF_AddBlock(file, "", 0, 1, buffer), KV_PF_INVALID_HANDLE);
        EXPECT_EQ(PF_GetIdInfo(file, buffer), KV_PF_INVALID_HANDLE);
        // The error comes back in place of the count, so a caller has to check for a negative
        // value before using it as one.
        EXPECT_EQ(PF_GetBlockCount(file), KV_PF_INVALID_HANDLE);
        EXPECT_EQ(PF_GetBlock(file, 0), nullptr);
        EXPECT_EQ(PF_Read(file, 0, 1, buffer), KV_PF_INVALID_HANDLE);
        EXPECT_EQ(PF_Write(file, 0, 1, buffer), KV_PF_INVALID_HANDLE);
        EXPECT_EQ(PF_SaveQmf(file, "/tmp/never-written.qmf"), KV_PF_INVALID_HANDLE);
        EXPECT_FALSE(PF_IsModified(file));
        // Returns nothing to check; the call only has to come back.
        PF_ClearModified(file);
    }
}

TEST_F(ProgramFileTest, MissingBuffersAndIndexesAreRefused) {
    EXPECT_EQ(PF_AddBlock(m_file.get(), "", 0x10, 4, nullptr), KV_PF_BAD_PARAMETER);
    // The file holds no bytes, so address 0 is out of range as well; the missing buffer is
    // reported first.
    EXPECT_EQ(PF_Read(m_file.get(), 0, 1, nullptr), KV_PF_BAD_PARAMETER);
    EXPECT_EQ(PF_Write(m_file.get(), 0, 1, nullptr), KV_PF_BAD_PARAMETER);
    EXPECT_EQ(PF_GetIdInfo(m_file.get(), nullptr), KV_PF_BAD_PARAMETER);
    EXPECT_EQ(PF_GetBlock(m_file.get(), -1), nullptr);
    // With a single block, index 1 is the first one past the end.
    EXPECT_EQ(PF_GetBlock(m_file.get(), 1), nullptr);
    EXPECT_NE(PF_GetBlock(m_file.get(), 0), nullptr);
    // Without a place for the result, the loaders refuse the call itself rather than report a
    // failed load of "x".
    EXPECT_EQ(PF_LoadBin(nullptr, "x"), KV_PF_BAD_PARAMETER);
    EXPECT_EQ(PF_LoadHex(nullptr, "x"), KV_PF_BAD_PARAMETER);
    EXPECT_EQ(PF_LoadQmf(nullptr, "x"), KV_PF_BAD_PARAMETER);
}

// Codes run from -50 down to -62. Values outside, such as the neighbours -49 and -63 or a positive
// one, share the name of -60, so that name does not identify a code.
TEST(ProgramFileResultName, NamesEveryCode) {
    const std::pair<int, const char*> names[] = {
        {0, "KV_PF_SUCCESS"},
        {-50, "KV_PF_INVALID_HANDLE"},
        {-51, "KV_PF_LOAD_FAILED"},
        {-52, "KV_PF_SAVE_FAILED"},
        {-53, "KV_PF_BLOCK_NAME_TOO_LONG"},
        {-54, "KV_PF_BLOCK_HAS_EXIST"},
        {-55, "KV_PF_ADDR_OVERLAP"},
        {-56, "KV_PF_BLOCK_NOT_EXIST"},
        {-57, "KV_PF_INVALID_FILE"},
        {-58, "KV_PF_FILE_FORMAT_NOT_SUPPORT"},
        {-59, "KV_PF_OUT_OF_MEM_RANGE"},
        {-60, "KV_PF_UNKNOWN_ERROR"},
        {-61, "KV_PF_BAD_PARAMETER"},
        {-62, "KV_PF_ID_MISMATCH"},
        {-30, "KV_PF_UNKNOWN_ERROR"},
        {-49, "KV_PF_UNKNOWN_ERROR"},
        {-63, "KV_PF_UNKNOWN_ERROR"},
        {1, "KV_PF_UNKNOWN_ERROR"},
    };
    for (const auto& [code, name] : names) EXPECT_STREQ(PF_ResultName(code), name) << code;
}

}  // namespace
