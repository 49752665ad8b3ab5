// A chip's state file: made once from the factory content, loaded after,
// refused whole when it belongs to another chip or is damaged, and a
// change that a kill cut short completed through the journal.
#include "benchsim/chips/ChipState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

using benchsim::CChipState;

// Exercises the chip state class against real files in a temporary folder. A test makes a state
// with OpenUnit, lets it go, alters single bytes of the closed file with Patch, then opens it
// again and looks at the returned state, the error text and the raw bytes. The inner blocks
// matter: a state still open makes the next open of the same path fail, so it has to be destroyed
// first. The last test works without a file, on a state held in memory.
constexpr size_t kHeader = 128, kSize = 64;
// Byte positions inside the 128-byte header, repeated here by hand because the tests edit the raw
// file. They have to move together with the file layout, or Patch would damage some other field
// and the tests would check the wrong thing.
constexpr size_t kPayloadSum = 60, kJournalActive = 64, kJournalOffset = 68, kJournalOld = 72;

// Every byte starts as 0xFF, so a byte no test has written reads 0xFF, and 0xFF is also the old
// value that the journal test records.
void Factory(CChipState& state) { state.Fill(0, 0xFF, state.Size()); }

// The defaults describe the chip that the files are made for. Only the refusal cases ask for
// another kind, version or size, to open an existing file under the wrong description.
std::unique_ptr<CChipState> OpenUnit(const std::string& path, std::string& error, bool* created = nullptr,
                                     const std::string& kind = "unit", uint32_t version = 1, size_t size = kSize) {
    return CChipState::Open(path, kind, version, size, Factory, error, created);
}

// Rewrites the whole file with some bytes replaced. The length stays the same only while the patch
// ends inside the file; one that runs over the end would lengthen it, and an offset beyond the end
// makes replace throw.
void Patch(const std::string& path, size_t offset, const std::string& bytes) {
    std::string content = TempDir::Read(path);
    content.replace(offset, bytes.size(), bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The length of 4 is given explicitly because most words used here contain zero bytes, at which a
// plain C string would end. The bytes are in the machine's own order, so Word(10) is 0A 00 00 00
// on a little-endian machine.
std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// Copies the four bytes instead of casting the pointer, so the offset needs no alignment. The
// caller makes sure that offset + 4 lies within the content.
uint32_t WordAt(const std::string& content, size_t offset) {
    uint32_t value;
    std::memcpy(&value, content.data() + offset, 4);
    return value;
}

TEST(ChipState, MadeOnceFromTheFactoryThenLoaded) {
    TempDir folder;
    const std::string path = folder.File("state/chip.state");
    std::string error;
    bool created = false;
    {
        auto state = OpenUnit(path, error, &created);
        ASSERT_NE(state, nullptr) << error;
        EXPECT_TRUE(created);
        EXPECT_EQ(state->Get(0), 0xFF);
        state->Set(3, 0x12);
        state->Set32(8, 0xA1B2C3D4);
        state->Write(20, "\x01\x02", 2);
        state->Set(kSize, 0x55);  // outside: ignored
    }
    // 128 header bytes and 64 memory bytes give 192, which also shows that the write at index 64
    // did not lengthen the file.
    EXPECT_EQ(std::filesystem::file_size(path), kHeader + kSize);
    auto state = OpenUnit(path, error, &created);
    ASSERT_NE(state, nullptr) << error;
    EXPECT_FALSE(created);
    EXPECT_EQ(state->Get(3), 0x12);
    EXPECT_EQ(state->Get32(8), 0xA1B2C3D4u);
    // 0xA1B2C3D4 stored at 8 lies there as D4 C3 B2 A1, so index 9 holds 0xC3.
    EXPECT_EQ(state->Get(9), 0xC3) << "words are little-endian";
    EXPECT_EQ(state->Get(21), 0x02);
    // Reading outside the memory answers 0, neither the factory's 0xFF nor the 0x55 that was
    // offered to this index.
    EXPECT_EQ(state->Get(kSize), 0);
    EXPECT_EQ(state->Get(0), 0xFF);
    EXPECT_TRUE(CChipState::IsStateFile(path));
}

TEST(ChipState, EveryChangeIsInTheFileAtOnce) {
    TempDir folder;
    const std::string path = folder.File("chip.state");
    std::string error;
    auto state = OpenUnit(path, error);
    ASSERT_NE(state, nullptr);
    state->Set(7, 0x3C);
    // Read by another party while the state is still open: already there, and sound.
    const std::string content = TempDir::Read(path);
    EXPECT_EQ(static_cast<uint8_t>(content[kHeader + 7]), 0x3C);
    // Check works on bytes already read into memory, so it can judge the file without opening the
    // state, which would be refused here because it is still in use.
    EXPECT_EQ(CChipState::Check(reinterpret_cast<const uint8_t*>(content.data()), content.size(), "unit", 1, kSize),
              "");
}

TEST(ChipState, AStateInUseIsRefused) {
    TempDir folder;
    std::string error;
    auto first = OpenUnit(folder.File("chip.state"), error);
    ASSERT_NE(first, nullptr);
    // The first state has to stay alive across this call. The refusal holds within one process
    // too, not just between two.
    EXPECT_EQ(OpenUnit(folder.File("chip.state"), error), nullptr);
    EXPECT_EQ(error, "it is in use by another connection");
}

// One way for a second open to fail. Kind, version and size are what that second open asks for;
// the file itself is always made as 'unit', version 1, 64 bytes. The reason is compared as a
// whole, so rewording a message in the state class means changing it here.
struct SRefusal {
    const char* what;
    // Applied to the closed file. It may be null: the file then stays sound, and the refusal comes
    // from the kind, version or size asked for.
    std::function<void(const std::string& path)> damage;
    std::string kind;
    uint32_t version;
    size_t size;
    const char* reason;
};

class ChipStateRefusal : public ::testing::TestWithParam<SRefusal> {};

TEST_P(ChipStateRefusal, LeavesTheFileAsItWas) {
    const SRefusal& c = GetParam();
    TempDir folder;
    const std::string path = folder.File("chip.state");
    std::string error;
    {
        auto state = OpenUnit(path, error);
        ASSERT_NE(state, nullptr);
        // Makes the memory differ from the factory content, so a refused open that quietly made
        // the file anew would show in the comparison at the end.
        state->Set(5, 0x42);
    }
    if (c.damage) c.damage(path);
    // Taken after the damage, so the last comparison shows whether the refused open wrote
    // anything, be it a repair or a fresh file.
    const std::string before = TempDir::Read(path);
    EXPECT_EQ(OpenUnit(path, error, nullptr, c.kind, c.version, c.size), nullptr);
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(TempDir::Read(path), before);
}

// Each case is wrong in one way, so that its own message appears. At 150 bytes the 128-byte header
// is whole and 22 memory bytes remain, hence the complaint about the length; at 100 bytes even the
// header is incomplete. The memory case turns the 0x42 at index 5 into 0x43, with the length
// unchanged. The 300 letters are longer than a header, so that file fails for its content and not
// for being too short.
INSTANTIATE_TEST_SUITE_P(
    Benchsim, ChipStateRefusal,
    ::testing::Values(
        SRefusal{"another chip", nullptr, "912x", 1, kSize, "it holds a chip of kind 'unit', not '912x'"},
        SRefusal{"another layout", nullptr, "unit", 2, kSize,
                 "it holds state version 1 of chip 'unit'; this bench's model keeps version 2"},
        SRefusal{"another size", nullptr, "unit", 1, 32, "it holds 64 bytes of state; chip 'unit' keeps 32"},
        SRefusal{"cut short", [](const std::string& p) { std::filesystem::resize_file(p, 150); }, "unit", 1, kSize,
                 "it is 150 bytes long instead of 192 (cut short or extended)"},
        SRefusal{"cut into the header", [](const std::string& p) { std::filesystem::resize_file(p, 100); }, "unit", 1,
                 kSize, "it is too short to be a Benchsim state file"},
        SRefusal{"a memory byte changed", [](const std::string& p) { Patch(p, kHeader + 5, "\x43"); }, "unit", 1,
                 kSize, "its memory does not match its checksum (damaged)"},
        SRefusal{"a header byte changed", [](const std::string& p) { Patch(p, 17, "m"); }, "unit", 1, kSize,
                 "its header is damaged"},
        SRefusal{"not a state file",
                 [](const std::string& p) { std::ofstream(p, std::ios::trunc) << std::string(300, 'x'); }, "unit",
                 1, kSize, "it is not a Benchsim state file"}),
    CaseName());

TEST(ChipState, AChangeCutShortIsCompletedFromTheJournal) {
    TempDir folder;
    const std::string path = folder.File("chip.state");
    std::string error;
    // Makes the factory file and closes it at once, because the patches below need a file that
    // nobody holds.
    OpenUnit(path, error).reset();
    // What a kill between storing byte 10 and updating the checksum leaves.
    Patch(path, kJournalOffset, Word(10));
    // The byte's value before the change. The header's checksum still belongs to memory with 0xFF
    // at index 10, so this word accounts for the 0x07 patched in below.
    Patch(path, kJournalOld, Word(0xFF));
    Patch(path, kJournalActive, Word(1));
    Patch(path, kHeader + 10, "\x07");
    {
        auto state = OpenUnit(path, error);
        ASSERT_NE(state, nullptr) << error;
        EXPECT_EQ(state->Get(10), 0x07);
    }
    const std::string content = TempDir::Read(path);
    // Opening has finished the change: the journal is no longer active, and the checksum now fits
    // the memory with 0x07 in it.
    EXPECT_EQ(WordAt(content, kJournalActive), 0u);
    EXPECT_EQ(CChipState::Check(reinterpret_cast<const uint8_t*>(content.data()), content.size(), "unit", 1, kSize),
              "");

    // A kill before the byte was stored leaves the old byte, also sound.
    Patch(path, kJournalOffset, Word(11));
    // Index 11 still holds 0xFF and the checksum still fits, so an active journal alone must not
    // lead to a refusal.
    Patch(path, kJournalActive, Word(1));
    // The state returned here is destroyed at the end of the statement, which frees the file for
    // the patches that follow.
    ASSERT_NE(OpenUnit(path, error), nullptr) << error;

    // The journal explains one byte only: a second difference is damage.
    Patch(path, kJournalOffset, Word(12));
    Patch(path, kJournalActive, Word(1));
    Patch(path, kHeader + 12, "\x01");
    // The journal names index 12, so the change at 13 stays unexplained and the file has to be
    // refused.
    Patch(path, kHeader + 13, "\x01");
    EXPECT_EQ(OpenUnit(path, error), nullptr);
    // The refused open must not adopt the damaged memory by storing a new checksum. The earlier
    // content serves for comparison because the open in between changed no memory byte.
    EXPECT_EQ(WordAt(TempDir::Read(path), kPayloadSum), WordAt(content, kPayloadSum));
}

TEST(ChipState, InMemoryStartsFromTheFactory) {
    auto state = CChipState::InMemory("unit", 1, kSize, Factory);
    EXPECT_EQ(state->Size(), kSize);
    // Index 63 is the last one inside the 64 bytes.
    EXPECT_EQ(state->Get(63), 0xFF);
    state->Set(63, 1);
    EXPECT_EQ(state->Get(63), 1);
    EXPECT_FALSE(CChipState::IsStateFile("/etc/hostname"));
}

}  // namespace
