// A plug-in that throws: the host catches it at every call, ends the
// operation as failed with KV_MP_UNKNOWN_ERROR and a message naming it, and
// carries on.
#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct ThrowCase {
    const char* what;
    // Goes after the settings the cases share; its Throw key names the plug-in call that is to
    // throw.
    std::string lines;  // [TestPlugin]
    HostOperation command;
    // The status line up to and including the code. The test joins message to it with ": ", so
    // message is checked twice: as the tail of the status and as the one text shown to the
    // operator.
    std::string status;
    std::string message;
};
void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.what; }

class HostPluginThrows : public HostTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(HostPluginThrows, FailsTheOperationAndCarriesOn) {
    const ThrowCase& c = GetParam();
    // ErrorMessage gives the plug-in a text of its own. If the host fetched it after an exception,
    // it would turn up beside c.message and break the one-element comparison of MessageTexts
    // below.
    Product("P", "Capabilities=0x3F\nMemoryMap=Code:0:16\nErrorMessage=a stale text\n" + c.lines);
    // CheckID=0 keeps a mismatch of IDs from ending Program or Verify before they reach the call
    // that throws. The ID is read all the same, as the next test shows.
    StartWith("P", "[Main]\nCheckID=0\n");
    Load(Bin("image.bin", 16));
    view.Clear();
    // True says no more than that the operation began. The failure comes out through the status,
    // the messages and LastResult, which are settled once the host is idle.
    ASSERT_TRUE(Begin(c.command));
    host->WaitUntilIdle();
    EXPECT_EQ(view.LastStatus().text, std::string(c.status) + ": " + c.message) << "the plug-in's text after the code";
    EXPECT_EQ(view.LastStatus().colour, KV_STATUS_RED);
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(host->LastResult(), KV_MP_UNKNOWN_ERROR);
    // The plug-in is still loaded and its other operations run.
    EXPECT_TRUE(host->PluginLoaded());
    view.Clear();
    // No case makes Erase throw, so its success shows that the exception left the host neither
    // busy nor stuck in the failed state.
    Run(host->Erase());
    EXPECT_EQ(view.LastStatus().text, "Erase successfully");
}

// Program can fail at the file offer or at a block, and Read at the memory map, at a region or in
// ReadAll, so these are separate cases. With ThrowOther=1 the exception carries no what() text,
// and the message then ends at "exception" without the part in brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostPluginThrows,
    ::testing::Values(
        ThrowCase{"blank check", "Throw=BlankCheck\n", HostOperation::BlankCheck,
                  "Blank check failed (KV_MP_UNKNOWN_ERROR)",
                  "Blank check stopped: the plug-in's BlankCheck failed with an exception "
                  "(the test plug-in's BlankCheck throws)"},
        ThrowCase{"the file offer of Program", "Throw=ProgramFile\n", HostOperation::Program,
                  "Program failed (KV_MP_UNKNOWN_ERROR)",
                  "Program stopped: the plug-in's ProgramFile failed with an exception "
                  "(the test plug-in's ProgramFile throws)"},
        ThrowCase{"a block of Program", "Throw=ProgramBlock\n", HostOperation::Program,
                  "Program failed (KV_MP_UNKNOWN_ERROR)",
                  "Program stopped: the plug-in's ProgramBlock failed with an exception "
                  "(the test plug-in's ProgramBlock throws)"},
        ThrowCase{"a block of Verify, not a std::exception", "Throw=VerifyBlock\nThrowOther=1\n",
                  HostOperation::Verify, "Verify failed (KV_MP_UNKNOWN_ERROR)",
                  "Verify stopped: the plug-in's VerifyBlock failed with an exception"},
        ThrowCase{"a region of Read", "Throw=Read\n", HostOperation::Read, "Read failed (KV_MP_UNKNOWN_ERROR)",
                  "Read stopped: the plug-in's Read failed with an exception (the test plug-in's Read throws)"},
        ThrowCase{"read by itself", "Throw=ReadAll\n", HostOperation::Read, "Read failed (KV_MP_UNKNOWN_ERROR)",
                  "Read stopped: the plug-in's ReadAll failed with an exception (the test plug-in's ReadAll throws)"},
        ThrowCase{"the memory map of Read", "Throw=GetMemoryMap\n", HostOperation::Read,
                  "Read failed (KV_MP_UNKNOWN_ERROR)",
                  "Read stopped: the plug-in's GetMemoryMap failed with an exception "
                  "(the test plug-in's GetMemoryMap throws)"},
        ThrowCase{"dump", "Throw=Dump\n", HostOperation::Dump, "Dump failed (KV_MP_UNKNOWN_ERROR)",
                  "Dump stopped: the plug-in's Dump failed with an exception (the test plug-in's Dump throws)"},
        ThrowCase{"read id", "Throw=ReadID\n", HostOperation::ReadId, "Read ID failed (KV_MP_UNKNOWN_ERROR)",
                  "Read ID stopped: the plug-in's ReadID failed with an exception (the test plug-in's ReadID throws)"}),
    CaseName());

TEST_F(HostTest, AReadIdThatThrowsStartsNoProgramEvenWithoutTheIdCheck) {
    // Runs once with default settings and once with the ID check switched off. The expected result
    // is the same, because an ID that could not be read stops Program before any comparison
    // matters.
    for (const char* settings : {"", "[Main]\nCheckID=0\n"}) {
        Product("P", "Throw=ReadID\n");
        StartWith("P", settings);
        Load(Bin("image.bin", 16));
        view.Clear();
        ASSERT_TRUE(host->Program());
        host->WaitUntilIdle();
        // Two names appear here: "Check ID" is the step of Program that failed, "Read ID stopped"
        // the plug-in call inside it. The message box gets the second part alone.
        EXPECT_EQ(view.LastStatus().text, "Check ID failed (KV_MP_UNKNOWN_ERROR): Read ID stopped: the plug-in's ReadID "
                                           "failed with an exception (the test plug-in's ReadID throws)")
            << settings;
        EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{"Read ID stopped: the plug-in's ReadID failed with an "
                                                                "exception (the test plug-in's ReadID throws)"});
        EXPECT_EQ(CountCalls("P", "ProgramFile"), 0) << settings;
        // Ends this pass's host, and with it the loaded plug-in, before the next pass writes the
        // product again and starts over.
        host.reset();
    }
}

TEST_F(HostTest, AnEditThatThrowsFailsTheEditFileCommand) {
    Product("P", "Throw=Edit\n" + kEditorPage);
    StartWith("P");
    Load(Bin("image.bin", 16));
    view.Clear();
    // The command answers true although the edit fails, and its status can be read at once: unlike
    // the jobs above, nothing is waited for here.
    ASSERT_TRUE(host->EditFile());
    EXPECT_EQ(view.LastStatus().text, "Edit file failed (KV_MP_UNKNOWN_ERROR): Edit file stopped: the plug-in's Edit failed "
                                       "with an exception (the test plug-in's Edit throws)");
    EXPECT_EQ(view.MessageTexts(),
              std::vector<std::string>{"Edit file stopped: the plug-in's Edit failed with an exception "
                                       "(the test plug-in's Edit throws)"});
    EXPECT_EQ(CountCalls("P", "EndEdit"), 1) << "EndEdit still follows BeginEdit";
}

// An exception during creation is reported like any other library that cannot be loaded: the
// message gives the path and leaves out the exception's text.
TEST_F(HostTest, APluginThatThrowsWhileCreatedIsNotLoaded) {
    Product("P", "Throw=Create\n");
    StartWith("P");
    EXPECT_FALSE(host->PluginLoaded());
    EXPECT_EQ(view.MessageTexts().back(), "Load program algorithm library (" + workspace + "/libTestPlugin.so) failed");
}

TEST_F(HostTest, QueriesThatThrowAnswerAsAPluginWithoutTheFeature) {
    // Pages=2 gives the plug-in pages to offer, so the null CustomPageModule below comes from the
    // throwing GetModule and not from a plug-in without pages. These queries run while the product
    // loads, yet the plug-in must stay loaded.
    Product("P", "Throw=GetCapabilities,GetModule,GetPages\nPages=2\n");
    StartWith("P");
    ASSERT_TRUE(host->PluginLoaded());
    EXPECT_EQ(host->Plugin().Capabilities(), 0u);
    EXPECT_EQ(host->Plugin().ProgramModule(), nullptr);
    EXPECT_EQ(host->Plugin().CustomPageModule(), nullptr);
    EXPECT_FALSE(host->BlankCheck()) << "nothing to run it on";
}

TEST_F(HostTest, AnErrorMessageThatThrowsStillLeavesTheStatus) {
    // Here the operation fails by its return value, -75, and the exception comes later, when the
    // host asks for the text. The status must therefore keep KV_MP_BLANK_CHECK_FAILED rather than
    // change to KV_MP_UNKNOWN_ERROR; the exception's message takes the place of the plug-in's
    // text.
    Product("P", "BlankCheck=-75\nThrow=GetErrorMessage\n");
    StartWith("P");
    Run(host->BlankCheck());
    EXPECT_EQ(view.LastStatus().text, "Blank check failed (KV_MP_BLANK_CHECK_FAILED): Reporting stopped: the plug-in's "
                                       "GetErrorMessage failed with an exception (the test plug-in's GetErrorMessage throws)");
    EXPECT_EQ(view.MessageTexts().back(),
              "Reporting stopped: the plug-in's GetErrorMessage failed with an exception "
              "(the test plug-in's GetErrorMessage throws)");
}

TEST_F(HostTest, ReleasingAPluginThatThrowsOnDestroyPagesUnloadsIt) {
    Product("P", "Throw=DestroyPages\nPages=1\n");
    // Needed to reach DestroyPages at all: a view that shows no pages is never given any, and then
    // there are none to destroy.
    view.showsPages = true;
    StartWith("P");
    ASSERT_EQ(host->Plugin().Pages().size(), 1u);
    // Index -1 selects no product, which unloads the current plug-in without loading another.
    ASSERT_TRUE(host->SelectProduct(-1));
    EXPECT_FALSE(host->PluginLoaded());
    // Release comes after DestroyPages in an unload, so a count of 1 shows that the exception did
    // not cut the unload short.
    EXPECT_EQ(CountCalls("P", "Release"), 1);
}

}  // namespace
