// The dry run of Program: every check up to the first write, and nothing written.
#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Runs the host's dry run against the test plug-in and checks from the call log that neither
// programming call was made. The chip ID check and the comparison of the file's blocks with the
// plug-in's memory map come before the blank check, so a failure in either leaves the blank check
// uncalled. The outcome handed to the view is named Dry Run and, in the table's cases, plans one
// entry for each block of the file, even when the run fails.
struct DryRunCase {
    const char* what;
    std::string plugin;
    std::vector<TestBlock> blocks;
    std::string status;
    std::vector<std::string> messages;
    int blankChecks;
};

void PrintTo(const DryRunCase& c, std::ostream* out) { *out << c.what; }

class HostDryRun : public HostTest, public ::testing::WithParamInterface<DryRunCase> {};

TEST_P(HostDryRun, ChecksEverythingAndWritesNothing) {
    const DryRunCase& c = GetParam();
    // Chip and file share the ID ABCD, so the ID check passes and the result comes from the
    // settings of the case.
    Product("P", "ID=ABCD\n" + c.plugin);
    StartWith("P");
    Load(Qmf("image.qmf", c.blocks, "ABCD", {0, 1, 2, 3}));
    view.Clear();
    Run(host->DryRun());
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(view.MessageTexts(), c.messages);
    EXPECT_EQ(CountCalls("P", "BlankCheck"), c.blankChecks);
    EXPECT_EQ(CountCalls("P", "ReadID"), 1) << "the ID is checked as for Program";
    EXPECT_EQ(CountCalls("P", "ProgramFile"), 0);
    EXPECT_EQ(CountCalls("P", "ProgramBlock"), 0);
    EXPECT_EQ(view.Outcomes().back().operation, "Dry Run");
    EXPECT_EQ(view.Outcomes().back().plan.size(), c.blocks.size());
}

// 0x3E is 0x3F without bit 0, which takes the blank check away. The block at 0x30 with 32 bytes
// ends at 0x4F, while Code covers 0x00 to 0x3F, so its last 16 bytes have no region. Without a map
// the run still succeeds, but with a message.
INSTANTIATE_TEST_SUITE_P(Cases, HostDryRun, ::testing::Values(
    DryRunCase{"a file that fits, with blank check", "MemoryMap=Code:0:64;Id:0xF0:4\n", {{0, 16}, {0xF0, 4}},
               "Dry run successfully", {}, 1},
    DryRunCase{"no blank check when the product offers none", "Capabilities=0x3E\nMemoryMap=Code:0:64\n", {{0, 16}},
               "Dry run successfully", {}, 0},
    DryRunCase{"the blank check fails", "MemoryMap=Code:0:64\nBlankCheck=-75\nErrorMessage=IC is not blank\n",
               {{0, 16}}, "Dry run failed (KV_MP_BLANK_CHECK_FAILED): IC is not blank", {"IC is not blank"}, 1},
    DryRunCase{"a block past the map", "MemoryMap=Code:0:64\n", {{0x30, 32}},
               "Dry run failed (KV_PF_OUT_OF_MEM_RANGE)",
               {"Block 0 \"\" 0x00000030-0x0000004F (32 bytes) does not fit the chip: 0x00000040-0x0000004F "
                "(16 bytes) is in no region of its memory map."},
               0},
    DryRunCase{"no map to check against", "", {{0, 16}}, "Dry run successfully",
               {"The plug-in gives no memory map: the file's blocks are not checked against the chip."}, 1}),
    CaseName());

TEST_F(HostTest, ADryRunNeedsWhatProgramNeeds) {
    // 0x3B is 0x3F without bit 2 (0x04). The dry run is then refused outright and returns false
    // instead of starting a job that fails.
    Product("P", "ID=ABCD\nCapabilities=0x3B\n");
    StartWith("P");
    Load(Qmf("image.qmf", {{0, 16}}, "ABCD", {}));
    EXPECT_FALSE(host->DryRun()) << "no Program without capability bit 2";
}

TEST_F(HostTest, ADryRunStopsAtTheIdCheck) {
    Product("P", "ID=ABCE\nMemoryMap=Code:0:64\n");
    StartWith("P");
    Load(Qmf("image.qmf", {{0, 16}}, "ABCD", {0, 1, 2, 3}));
    ASSERT_TRUE(host->DryRun());
    host->WaitUntilIdle();
    EXPECT_EQ(view.LastStatus().text, "Check ID failed (KV_MP_ID_MISMATCH)");
    EXPECT_EQ(CountCalls("P", "BlankCheck"), 0);
    EXPECT_EQ(view.Outcomes().back().operation, "Dry Run");
}

}  // namespace
