// The plug-ins' own PF_Read on a program file laid out as the host lays it
// out, with each plug-in's codes.
#include "plugins/frame/ProgramFileRead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugins/frame/HandMadeFile.h"
#include "tests/support/CaseName.h"

namespace {

// Blocks in the host's order, not sorted: [0x10, 0x20), [0x00, 0x10), an
// empty block at 0x30 and [0x40, 0x48).
class HostFile : public HandMadeFile {
public:
    // The second block ends where the first begins, so a read across 0x0F and 0x10 has to go from
    // a later list entry back to an earlier one.
    HostFile()
        : HandMadeFile({{0x10, std::vector<uint8_t>(16, 'b')},
                        {0x00, std::vector<uint8_t>(16, 'a')},
                        {0x30, {}},
                        {0x40, std::vector<uint8_t>(8, 'c')}}) {}
    ProgramFile* Handle() { return Get(); }
};

struct ReadCase {
    const char* what;
    uint32_t address;
    uint32_t count;
    bool covered;
    std::string copied;  // the bytes copied before the read ended
};

// The two numbers are written out by hand next to the code set they come from, so a changed
// constant in a set fails the test instead of moving the expectation with it.
struct CodesCase {
    const char* name;
    KVProgramFileReadCodes codes;
    int invalidHandle;
    int uncovered;
};

const CodesCase kCodeSets[] = {
    {"board", KV_PF_READ_BOARD_CODES, -1, -7},
    {"host", KV_PF_READ_HOST_CODES, -50, -59},
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.what; }

class ProgramFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProgramFileRead, WalksTheBlocksWithEachPluginsCodes) {
    const ReadCase& c = GetParam();
    HostFile file;
    for (const CodesCase& set : kCodeSets) {
        std::string out(c.count, '?');
        EXPECT_EQ(KVProgramFileRead(file.Handle(), c.address, c.count, reinterpret_cast<uint8_t*>(out.data()), set.codes),
                  c.covered ? 0 : set.uncovered)
            << set.name;
        EXPECT_EQ(out.substr(0, c.copied.size()), c.copied) << set.name;
        EXPECT_EQ(out.substr(c.copied.size()), std::string(c.count - c.copied.size(), '?')) << set.name;
    }
}

// 0x0E with 4 bytes takes two from the block listed second and two from the one listed first. 0x25
// lies in a gap, yet a count of 0 succeeds. 0xFFFFFFFF with 2 bytes runs past 32 bits and must not
// wrap round to address 0, which is covered.
INSTANTIATE_TEST_SUITE_P(
    ProgramFileRead, ProgramFileRead,
    ::testing::Values(ReadCase{"inside one block", 0x12, 3, true, "bbb"},
                      ReadCase{"across adjacent blocks in any order", 0x0E, 4, true, "aabb"},
                      ReadCase{"up to a gap", 0x1E, 4, false, "bb"},
                      ReadCase{"in a gap", 0x20, 1, false, ""},
                      ReadCase{"an empty block holds nothing", 0x30, 1, false, ""},
                      ReadCase{"nothing to read", 0x25, 0, true, ""},
                      ReadCase{"last block to its end", 0x40, 8, true, "cccccccc"},
                      ReadCase{"past the last block", 0x44, 8, false, "cccc"},
                      ReadCase{"top of the address space", 0xFFFFFFFF, 2, false, ""}),
    CaseName());

TEST(ProgramFileReadHandle, RefusesWhatIsNotAProgramFile) {
    HostFile file;
    ProgramFile copy = *file.Handle();  // its first field points to the original
    uint8_t byte = 0;
    for (const CodesCase& set : kCodeSets) {
        EXPECT_EQ(KVProgramFileRead(nullptr, 0, 1, &byte, set.codes), set.invalidHandle) << set.name;
        // The copy lists the same blocks as the valid file, so just the self pointer can give it
        // away.
        EXPECT_EQ(KVProgramFileRead(&copy, 0, 1, &byte, set.codes), set.invalidHandle) << set.name;
        EXPECT_EQ(KVProgramFileRead(file.Handle(), 0, 1, nullptr, set.codes), set.codes.badParameter) << set.name;
        // The same address and count succeed with the real handle and a buffer, so the refusals
        // above came from those two arguments.
        EXPECT_EQ(KVProgramFileRead(file.Handle(), 0, 1, &byte, set.codes), 0) << set.name;
        EXPECT_EQ(byte, 'a');
    }
}

}  // namespace
