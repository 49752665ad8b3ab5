// Read ID, the ID check before Program and Verify, and Auto Detect.
#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Drives the host through Read ID, Program, Verify and Auto Detect with a test plug-in, then
// checks what the view was shown and which plug-in calls were logged. The product's settings
// choose the plug-in's behaviour: ID is the chip ID it delivers and ReadID the code it returns.
// Before Program and Verify the host compares that ID with the one in the loaded file, at the
// character positions the file marks, unless CheckID is 0. Auto Detect tries the products in the
// list and keeps one loaded when it is the single match.
struct ReadIdCase {
    const char* what;
    std::string settings;
    std::string status;
    uint32_t colour;
    std::string shownId;
};

void PrintTo(const ReadIdCase& c, std::ostream* out) { *out << c.what; }

class HostReadId : public HostTest, public ::testing::WithParamInterface<ReadIdCase> {};

TEST_P(HostReadId, ShowsTheIdAndTheResult) {
    const ReadIdCase& c = GetParam();
    Product("P", c.settings);
    StartWith("P");
    // True means that the command ran, not that the chip answered: the failing cases return true
    // as well, and their result shows in the status.
    ASSERT_TRUE(host->ReadId());
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(view.LastStatus().colour, c.colour);
    EXPECT_EQ(view.ChipId(), c.shownId);
    EXPECT_EQ(KVToNarrow(host->ChipId()), c.shownId);
}

// A code of -77 (mismatch) keeps the ID the plug-in delivered, so the operator can see which chip
// is there. After -7 the ID stays empty although the plug-in has 0x4631 to give.
INSTANTIATE_TEST_SUITE_P(Cases, HostReadId, ::testing::Values(
    ReadIdCase{"match", "ID=0x4631\n", "Read ID successfully", KV_STATUS_BLACK, "0x4631"},
    ReadIdCase{"mismatch still delivers the ID", "ID=0x9121\nReadID=-77\n", "Read ID failed (KV_MP_ID_MISMATCH)",
               KV_STATUS_RED, "0x9121"},
    ReadIdCase{"other failures clear it", "ID=0x4631\nReadID=-7\n", "Read ID failed (KV_BB_ADDRESS_NACK)",
               KV_STATUS_RED, ""},
    ReadIdCase{"no chip", "", "Read ID failed (KV_MP_DETECT_ID_FAILED)", KV_STATUS_RED, ""}), CaseName());

TEST_F(HostTest, ReadIdWithoutPluginIsDetectIdFailed) {
    Start();
    ASSERT_TRUE(host->ReadId());
    EXPECT_EQ(view.LastStatus().text, "Read ID failed (KV_MP_DETECT_ID_FAILED)");
    EXPECT_EQ(host->LastResult(), KV_MP_DETECT_ID_FAILED);
    EXPECT_TRUE(view.Messages().empty());
}

struct CheckCase {
    const char* what;
    std::string plugin;            // [TestPlugin] lines
    std::string settings;          // Omniburn.ini
    std::string fileId;
    // Zero-based positions of the ID characters that must agree. With {3}, device ID XYZD passes
    // against file ID ABCD because only the D is compared; an empty list compares nothing.
    std::vector<size_t> masked;
    bool programs;
    std::string status;            // when it does not program
    std::string message;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.what; }

class HostCheckId : public HostTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(HostCheckId, DecidesWhetherProgramStarts) {
    const CheckCase& c = GetParam();
    Product("P", c.plugin);
    StartWith("P", c.settings);
    Load(Qmf("image.qmf", {{0, 16}}, c.fileId, c.masked));
    view.Clear();
    Run(host->Program());
    EXPECT_EQ(CountCalls("P", "ProgramFile"), c.programs ? 1 : 0);
    if (c.programs) {
        EXPECT_EQ(view.LastStatus().text, "Program successfully");
        return;
    }
    // The order matters as well as the text: the job is marked as failed before the message with
    // both IDs appears.
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"job Program running", "status " + c.status, "job Program FAIL",
                                                       "message " + c.message}));
    EXPECT_EQ(view.LastStatus().colour, KV_STATUS_RED);
}

// 300 characters are more than the 255 the host keeps of a device ID. Against a file ID of 256
// D's, position 255 then has no device character and mismatches, while positions 0 and 254 still
// agree.
const std::string k300(300, 'D');

INSTANTIATE_TEST_SUITE_P(Cases, HostCheckId, ::testing::Values(
    CheckCase{"only character 3 counts", "ID=XYZD\n", "", "ABCD", {3}, true, "", ""},
    CheckCase{"character 3 differs", "ID=ABCE\n", "", "ABCD", {3}, false, "Check ID failed (KV_MP_ID_MISMATCH)",
              "ID mismatsh: \r\nFile ID = ABCD\r\nDevice ID = ABCE"},
    CheckCase{"a zero mask compares nothing", "ID=anything\n", "", "ABCD", {}, true, "", ""},
    CheckCase{"the plug-in's own mismatch also stops", "ID=ABCD\nReadID=-77\n", "", "ABCD", {}, false,
              "Check ID failed (KV_MP_ID_MISMATCH)", "ID mismatsh: \r\nFile ID = ABCD\r\nDevice ID = ABCD"},
    CheckCase{"a failed read stops with an empty device ID", "", "", "ABCD", {0}, false,
              "Check ID failed (KV_MP_DETECT_ID_FAILED)", "ID mismatsh: \r\nFile ID = ABCD\r\nDevice ID = "},
    CheckCase{"CheckID 0 programs even when the read fails", "", "[Main]\nCheckID=0\n", "ABCD", {0}, true, "", ""},
    CheckCase{"a device ID longer than 255 is cut", "ID=" + k300 + "\n", "", std::string(256, 'D'), {255}, false,
              "Check ID failed (KV_MP_ID_MISMATCH)",
              "ID mismatsh: \r\nFile ID = " + std::string(256, 'D') + "\r\nDevice ID = " + std::string(255, 'D')},
    CheckCase{"its first 255 characters compare", "ID=" + k300 + "\n", "", std::string(256, 'D'), {0, 254}, true,
              "", ""}), CaseName());

TEST_F(HostTest, VerifyChecksTheIdToo) {
    Product("P", "ID=ABCE\n");
    StartWith("P");
    Load(Qmf("image.qmf", {{0, 16}}, "ABCD", {3}));
    Run(host->Verify());
    EXPECT_EQ(view.LastStatus().text, "Check ID failed (KV_MP_ID_MISMATCH)");
    EXPECT_EQ(CountCalls("P", "Verify"), 0);
    // Takes effect on the next job without loading the product or file again: the same chip, which
    // differs at character 3, now verifies.
    host->SetCheckId(0);
    Run(host->Verify());
    EXPECT_EQ(view.LastStatus().text, "Verify successfully");
}

TEST_F(HostTest, CheckIdComesFromTheSettingsFile) {
    Start("[Main]\nCheckID=0\n");
    EXPECT_EQ(host->CheckId(), 0);
    host.reset();
    std::filesystem::remove(settings);
    // A new host on the same path, with the file gone, can get the 1 only from its own default.
    host = std::make_unique<ProgrammingHost>(view, KVToWide(settings));
    EXPECT_EQ(host->CheckId(), 1) << "default without a settings file";
}

TEST_F(HostTest, AutoDetectSelectsTheOneMatch) {
    Product("A", "ReadID=-71\n");
    Product("B", "ID=0x4631\n");
    dir.Write("workspace/ProductList/C.ini", "[ProgramAlgorithm]\nLibrary=libNotAPlugin.so\n");
    Start();
    ASSERT_TRUE(host->AutoDetect());
    EXPECT_EQ(host->SelectedProduct(), 1);
    EXPECT_EQ(view.Selected(), 1);
    EXPECT_TRUE(host->PluginLoaded());
    EXPECT_EQ(host->ProductIniPath(), KVToWide(workspace + "/ProductList/B.ini"));
    EXPECT_EQ(view.ChipId(), "0x4631");
    EXPECT_EQ(view.LastStatus().text, "Detect ID successfully");
    EXPECT_EQ(view.LastStatus().colour, KV_STATUS_BLACK);
    EXPECT_TRUE(view.Messages().empty()) << "products whose plug-in does not load are skipped silently";
    // One instance is created to try the product and a second when it is selected. A, which does
    // not match, is created for the trial alone and must be released after it.
    EXPECT_EQ(CountCalls("B", "Create"), 2);
    EXPECT_EQ(CountCalls("A", "Release"), 1);
    EXPECT_TRUE(view.Controls().back().readId);
}

TEST_F(HostTest, AutoDetectWithTwoMatchesLeavesNothingLoaded) {
    Product("Mini", "ID=0x4631-A\n");
    Product("Maxi", "ID=0x4631-B\n");
    // Other delivers an ID but returns -77, so it does not count as a match and is absent from the
    // message. It is also the product loaded at the start, which shows that an ambiguous result
    // unloads the previous choice.
    Product("Other", "ID=0x9121\nReadID=-77\n");
    StartWith("Other");
    ASSERT_TRUE(host->AutoDetect());
    EXPECT_EQ(view.MessageTexts(), (std::vector<std::string>{
        "ID is ambiguous:\r\n\r\nProduct Maxi detect ID 0x4631-B\r\nProduct Mini detect ID 0x4631-A\r\n"
        "\r\nPlease select product manually."}));
    // An ambiguous ID is no failure: the status line is emptied and stays black, and the message
    // alone asks the operator to choose.
    EXPECT_EQ(view.LastStatus().text, "");
    EXPECT_EQ(view.LastStatus().colour, KV_STATUS_BLACK);
    EXPECT_FALSE(host->PluginLoaded());
    EXPECT_EQ(host->SelectedProduct(), -1);
    EXPECT_EQ(view.Selected(), -1);
    EXPECT_EQ(view.ChipId(), "");
    EXPECT_EQ(view.Controls().back(), ControlState{});
}

TEST_F(HostTest, AutoDetectWithoutMatch) {
    Product("A", "ReadID=-71\n");
    Start();
    ASSERT_TRUE(host->AutoDetect());
    EXPECT_EQ(view.MessageTexts(), (std::vector<std::string>{"Detect ID failed"}));
    EXPECT_EQ(view.LastStatus().text, "Detect ID failed");
    EXPECT_EQ(view.LastStatus().colour, KV_STATUS_RED);
    EXPECT_FALSE(host->PluginLoaded());
}

}  // namespace
