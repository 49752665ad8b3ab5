// A plug-in that throws: the host catches it at every call, ends the
// operation as failed with KV_MP_UNKNOWN_ERROR and a message naming it, and
// carries on.
#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct ThrowCase {
    const char* what;
    std::string lines;  // [TestPlugin]
    bool (ProgrammingHost::*command)();
    std::string status;
    std::string message;
};
void PrintTo(const ThrowCase& c, std::ostream* out) { *out << c.what; }

class HostPluginThrows : public HostTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(HostPluginThrows, FailsTheOperationAndCarriesOn) {
    const ThrowCase& c = GetParam();
    Product("P", "Capabilities=0x3F\nMemoryMap=Code:0:16\nErrorMessage=a stale text\n" + c.lines);
    StartWith("P", "[Main]\nCheckID=0\n");
    Load(Bin("image.bin", 16));
    view.saveAnswers.push_back(dir.File("dump.bin"));
    view.Clear();
    ASSERT_TRUE((host.get()->*c.command)());
    host->WaitUntilIdle();
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(view.LastStatus().colour, KV_STATUS_RED);
    EXPECT_EQ(view.MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(host->LastResult(), KV_MP_UNKNOWN_ERROR);
    // The plug-in is still loaded and its other operations run.
    EXPECT_TRUE(host->PluginLoaded());
    view.Clear();
    Run(host->Erase());
    EXPECT_EQ(view.LastStatus().text, "Erase successfully");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostPluginThrows,
    ::testing::Values(
        ThrowCase{"blank check", "Throw=BlankCheck\n", &ProgrammingHost::BlankCheck,
                  "Blank check failed (KV_MP_UNKNOWN_ERROR)",
                  "Blank check stopped: the plug-in's BlankCheck failed with an exception "
                  "(the test plug-in's BlankCheck throws)"},
        ThrowCase{"the file offer of Program", "Throw=ProgramFile\n", &ProgrammingHost::Program,
                  "Program failed (KV_MP_UNKNOWN_ERROR)",
                  "Program stopped: the plug-in's ProgramFile failed with an exception "
                  "(the test plug-in's ProgramFile throws)"},
        ThrowCase{"a block of Program", "Throw=ProgramBlock\n", &ProgrammingHost::Program,
                  "Program failed (KV_MP_UNKNOWN_ERROR)",
                  "Program stopped: the plug-in's ProgramBlock failed with an exception "
                  "(the test plug-in's ProgramBlock throws)"},
        ThrowCase{"a block of Verify, not a std::exception", "Throw=VerifyBlock\nThrowOther=1\n",
                  &ProgrammingHost::Verify, "Verify failed (KV_MP_UNKNOWN_ERROR)",
                  "Verify stopped: the plug-in's VerifyBlock failed with an exception"},
        ThrowCase{"a region of Read", "Throw=Read\n", &ProgrammingHost::Read, "Read failed (KV_MP_UNKNOWN_ERROR)",
                  "Read stopped: the plug-in's Read failed with an exception (the test plug-in's Read throws)"},
        ThrowCase{"dump", "Throw=Dump\n", &ProgrammingHost::Dump, "Dump failed (KV_MP_UNKNOWN_ERROR)",
                  "Dump stopped: the plug-in's Dump failed with an exception (the test plug-in's Dump throws)"},
        ThrowCase{"read id", "Throw=ReadID\n", &ProgrammingHost::ReadId, "Read ID failed (KV_MP_UNKNOWN_ERROR)",
                  "Read ID stopped: the plug-in's ReadID failed with an exception (the test plug-in's ReadID throws)"}),
    CaseName());

TEST_F(HostTest, APluginThatThrowsWhileCreatedIsNotLoaded) {
    Product("P", "Throw=Create\n");
    StartWith("P");
    EXPECT_FALSE(host->PluginLoaded());
    EXPECT_EQ(view.MessageTexts().back(), "Load program algorithm library (" + workspace + "/libTestPlugin.so) failed");
}

TEST_F(HostTest, QueriesThatThrowAnswerAsAPluginWithoutTheFeature) {
    Product("P", "Throw=GetCapabilities,GetModule,GetPages\nPages=2\n");
    StartWith("P");
    ASSERT_TRUE(host->PluginLoaded());
    EXPECT_EQ(host->Plugin().Capabilities(), 0u);
    EXPECT_EQ(host->Plugin().ProgramModule(), nullptr);
    EXPECT_EQ(host->Plugin().CustomPageModule(), nullptr);
    EXPECT_FALSE(host->BlankCheck()) << "nothing to run it on";
}

TEST_F(HostTest, AnErrorMessageThatThrowsStillLeavesTheStatus) {
    Product("P", "BlankCheck=-75\nThrow=GetErrorMessage\n");
    StartWith("P");
    Run(host->BlankCheck());
    EXPECT_EQ(view.LastStatus().text, "Blank check failed (KV_MP_BLANK_CHECK_FAILED)");
    EXPECT_EQ(view.MessageTexts().back(),
              "Reporting stopped: the plug-in's GetErrorMessage failed with an exception "
              "(the test plug-in's GetErrorMessage throws)");
}

TEST_F(HostTest, ReleasingAPluginThatThrowsOnDestroyPagesUnloadsIt) {
    Product("P", "Throw=DestroyPages\nPages=1\n");
    view.showsPages = true;
    StartWith("P");
    ASSERT_EQ(host->Plugin().Pages().size(), 1u);
    ASSERT_TRUE(host->SelectProduct(-1));
    EXPECT_FALSE(host->PluginLoaded());
    EXPECT_EQ(CountCalls("P", "Release"), 1);
}

}  // namespace
