// The host's workspace, product list, plug-in loading and manager.
#include <cmath>
#include <filesystem>

#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST_F(HostTest, CreatesAMissingWorkspaceAndProductList) {
    // Takes away the folder itself, so the host has to create both levels, the workspace and the
    // ProductList below it.
    std::filesystem::remove_all(workspace);
    Start();
    EXPECT_TRUE(std::filesystem::is_directory(workspace + "/ProductList"));
    EXPECT_TRUE(host->Products().empty());
    EXPECT_TRUE(view.Products().empty());
    // -1 stands for no selection, the value SelectProduct also takes to unload.
    EXPECT_EQ(view.Selected(), -1);
    EXPECT_TRUE(host->HasWorker());
}

TEST_F(HostTest, ListsTheProductsSorted) {
    Product("Mini");
    Product("alpha");
    dir.Write("workspace/ProductList/a.ini.bak", "");
    Start();
    // The order ignores case: by byte value "Mini" would come first, since 'M' is below 'a'.
    // "a.ini.bak" precedes "alpha" because '.' is below 'l'. It also keeps its whole name, as just
    // a final ".ini" is cut off.
    EXPECT_EQ(view.Products(), (std::vector<std::string>{"a.ini.bak", "alpha", "Mini"}));
    EXPECT_EQ(host->WorkspaceFolder(), KVToWide(workspace));
    EXPECT_EQ(host->ProductListFolder(), KVToWide(workspace + "/ProductList"));
}

TEST_F(HostTest, LoadsTheSelectedProductsPlugin) {
    Product("Mini", "Pages=2\n");
    StartWith("Mini");
    EXPECT_TRUE(host->PluginLoaded());
    EXPECT_EQ(host->ProductIniPath(), KVToWide(workspace + "/ProductList/Mini.ini"));
    // The whole call log is compared, so an added, dropped or reordered query fails the test.
    // Creation comes first, then the capabilities, then the five modules, and the pages last.
    // ReselectingReloadsAFreshPluginAndDropsTheTabsFirst relies on this count of eight calls.
    EXPECT_EQ(Calls("Mini"), (std::vector<std::string>{
        "Create board=no workspace=" + workspace + " product=" + workspace + "/ProductList/Mini.ini",
        "GetCapabilities",
        "GetModule KVMemProgramModule",
        "GetModule KVMemReadModule",
        "GetModule KVMemFileEditorModule",
        "GetModule KVMemCustomPageModule",
        "GetModule KVMemPerChipModule",
        "GetPages"}));
    EXPECT_EQ(view.Tabs().back(), 2);
    EXPECT_TRUE(view.Messages().empty());
}

TEST_F(HostTest, ReselectingReloadsAFreshPluginAndDropsTheTabsFirst) {
    Product("Mini", "Pages=2\n");
    StartWith("Mini");
    view.Clear();
    Select("Mini");
    const auto calls = Calls("Mini");
    // The first load logs eight calls, indexes 0 to 7, so the unload that reselecting causes sits
    // at 8 and 9. Pages go before the plug-in object that made them.
    const std::vector<std::string> unload(calls.begin() + 8, calls.begin() + 10);
    EXPECT_EQ(unload, (std::vector<std::string>{"DestroyPages", "Release"}));
    EXPECT_EQ(CountCalls("Mini", "Create"), 2);
    // After Clear the view holds just what the reselection sent: 0 while the old pages are taken
    // away, then 2 for the new plug-in's pages.
    EXPECT_EQ(view.Tabs(), (std::vector<int>{0, 2})) << "the old pages leave the tabs before they are destroyed";
}

TEST_F(HostTest, AViewWithoutWidgetsNeverAsksForPages) {
    Product("Mini", "Pages=2\n");
    view.showsPages = false;
    StartWith("Mini");
    Select("Mini");
    // Destroying the host releases the second plug-in; Select has already released the first.
    // Together they make the two Release calls expected below.
    host.reset();
    EXPECT_EQ(CountCalls("Mini", "GetPages"), 0);
    // DestroyPages is the counterpart of GetPages, so a host that never asked for pages must not
    // ask for their destruction either.
    EXPECT_EQ(CountCalls("Mini", "DestroyPages"), 0);
    EXPECT_EQ(CountCalls("Mini", "Release"), 2);
    for (int tabs : view.Tabs()) EXPECT_EQ(tabs, 0);
}

TEST_F(HostTest, APluginWithoutReleaseIsOnlyUnloaded) {
#if defined(__SANITIZE_ADDRESS__)
    // Without ReleaseMemProgram nothing can destroy the plug-in's objects: they stay allocated on purpose.
    __lsan::ScopedDisabler leftOnPurpose;
#endif
    Product("P", "", "libTestPluginNoRelease.so");
    // The leak exemption has to be in force before this load, because LeakSanitizer ignores just
    // what is allocated while the disabler lives. It lasts to the end of the test and so covers
    // the second object that Select creates.
    StartWith("P");
    ASSERT_TRUE(host->PluginLoaded());
    Select("P");
    EXPECT_EQ(CountCalls("P", "Create"), 2);
    EXPECT_EQ(CountCalls("P", "Release"), 0) << "no ReleaseMemProgram, so the object is never destroyed";
    EXPECT_TRUE(host->PluginLoaded());
}

struct RefusedCase {
    const char* what;
    std::string product;  // the product file's content
    // Empty when the product names no library; the message then ends in the workspace folder and
    // its slash.
    std::string library;  // the library path the message names, below the workspace
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.what; }

class HostRefusesLibrary : public HostTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HostRefusesLibrary, ReportsTheLibraryAndRunsWithoutPlugin) {
    const RefusedCase& c = GetParam();
    // Written directly rather than through Product, so that the case decides the whole content,
    // including a [ProgramAlgorithm] section without its Library key.
    dir.Write("workspace/ProductList/Bad.ini", c.product);
    StartWith("Bad");
    EXPECT_FALSE(host->PluginLoaded());
    EXPECT_EQ(view.MessageTexts(), (std::vector<std::string>{
        "Load program algorithm library (" + workspace + "/" + c.library + ") failed"}));
    EXPECT_EQ(view.Tabs().back(), 0) << "only the Main tab";
    // Left at its defaults, the same starting point Enabled uses, so it equals a state with none
    // of its controls switched on.
    ControlState idle;
    EXPECT_EQ(view.Controls().back(), idle) << "nothing but product, Load and Auto Detect";
}

// The library may lack the entry point, return null from it, not exist or not be named. The
// operator gets the same wording for all four; the path alone tells them apart.
INSTANTIATE_TEST_SUITE_P(Cases, HostRefusesLibrary, ::testing::Values(
    RefusedCase{"no CreateMemoryProgram", "[ProgramAlgorithm]\nLibrary=libNotAPlugin.so\n", "libNotAPlugin.so"},
    RefusedCase{"CreateMemoryProgram returns null",
                "[ProgramAlgorithm]\nLibrary=libTestPlugin.so\n[TestPlugin]\nCreateFails=1\n", "libTestPlugin.so"},
    RefusedCase{"missing library", "[ProgramAlgorithm]\nLibrary=libMissing.so\n", "libMissing.so"},
    RefusedCase{"no Library key", "[ProgramAlgorithm]\n", ""}), CaseName());

TEST_F(HostTest, AProductFileNamedLikeIniBakHasNoLibrary) {
    // The Library line is valid but is never read. The list shows the name "a.ini.bak", the host
    // appends ".ini" to a listed name, and the resulting "a.ini.bak.ini" does not exist, so the
    // library name stays empty.
    dir.Write("workspace/ProductList/a.ini.bak", "[ProgramAlgorithm]\nLibrary=libTestPlugin.so\n");
    StartWith("a.ini.bak");
    EXPECT_EQ(host->ProductIniPath(), KVToWide(workspace + "/ProductList/a.ini.bak.ini"));
    EXPECT_FALSE(host->PluginLoaded());
    EXPECT_EQ(view.MessageTexts(), (std::vector<std::string>{"Load program algorithm library (" + workspace + "/) failed"}));
}

struct ControlCase {
    const char* what;
    std::string settings;
    bool withFile;
    ControlState expected;
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.what; }

// Builds the expected state from pointers to members, so a case lists what is on and everything
// else must be off. A control that is wrongly enabled fails the comparison as surely as a missing
// one.
ControlState Enabled(std::initializer_list<bool ControlState::*> members) {
    ControlState state;
    for (auto m : members) state.*m = true;
    return state;
}

class HostControls : public HostTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(HostControls, FollowCapabilitiesModulesAndFile) {
    const ControlCase& c = GetParam();
    Product("P", c.settings);
    StartWith("P");
    if (c.withFile) Load(Bin("image.bin", 16));
    EXPECT_EQ(host->Controls(), c.expected);
    // Checks the last state sent to the view as well as the one computed on request, since a front
    // end that was not told of a change would show stale buttons.
    EXPECT_EQ(view.Controls().back(), c.expected);
}

using S = ControlState;
// Read ID is on in all cases, whatever the capabilities and modules say. Program and Verify also
// need a loaded file. For 0x55 the low six bits are 0x15, three bits set, which leaves Blank
// Check, Program and Verify on and Erase, Read and Dump off. The file editor needs more than a
// module and a file: 0xFFFFFFC0 has the low six bits clear, and it stays off.
INSTANTIATE_TEST_SUITE_P(Cases, HostControls, ::testing::Values(
    ControlCase{"all capabilities without file", "Capabilities=0x3F\n", false,
                Enabled({&S::readId, &S::blankCheck, &S::erase, &S::read, &S::dump})},
    ControlCase{"all capabilities with file", "Capabilities=0x3F\n" + kEditorPage, true,
                Enabled({&S::readId, &S::blankCheck, &S::erase, &S::program, &S::verify, &S::read, &S::dump,
                         &S::fileEditor})},
    ControlCase{"the file editor needs no page: the plug-in may edit by itself", "Capabilities=0x3F\n", true,
                Enabled({&S::readId, &S::blankCheck, &S::erase, &S::program, &S::verify, &S::read, &S::dump,
                         &S::fileEditor})},
    ControlCase{"the OTP plug-in's 0x55", "Capabilities=0x55\n" + kEditorPage, true,
                Enabled({&S::readId, &S::blankCheck, &S::program, &S::verify, &S::fileEditor})},
    ControlCase{"no modules at all", "Capabilities=0x3F\nProgramModule=0\nReadModule=0\nFileEditorModule=0\n"
                "CustomPageModule=0\n", true, Enabled({&S::readId})},
    ControlCase{"modules of the wrong kind count as absent", "Capabilities=0x3F\nProgramModule=2\nReadModule=2\n"
                "FileEditorModule=2\n", true, Enabled({&S::readId})},
    ControlCase{"capability without module", "Capabilities=0x04\nProgramModule=0\n", true, Enabled({&S::readId})},
    ControlCase{"bits above the six are ignored", "Capabilities=0xFFFFFFC0\n", true, Enabled({&S::readId})}),
    CaseName());

TEST_F(HostTest, ARemovedBoardOffersNothingThatTalksToTheChip) {
    Product("P", "Capabilities=0x3F\nID=AB\n" + kEditorPage);
    StartWith("P");
    Load(Bin("image.bin", 4));
    ASSERT_TRUE(host->ReadId());
    ASSERT_EQ(view.ChipId(), "AB");
    host->BoardRemoved();
    EXPECT_EQ(view.ChipId(), "") << "the old chip's ID goes with its board";
    // Editing works on the loaded file and needs no chip, so it is the one control left, while
    // Read ID, otherwise on in all the control cases, goes too.
    EXPECT_EQ(host->Controls(), Enabled({&S::fileEditor}));
    EXPECT_EQ(view.Controls().back(), host->Controls());
    // The operations refuse by themselves too, so a front end that has not yet updated its buttons
    // cannot start one.
    EXPECT_FALSE(host->Program());
    EXPECT_FALSE(host->BlankCheck());
    EXPECT_EQ(CountCalls("P", "ProgramFile"), 0);
    host->SetBridgeBoard(nullptr);  // Connect, then the product's reload
    ASSERT_TRUE(host->ReloadProduct());
    EXPECT_TRUE(host->Controls().program);
}

TEST_F(HostTest, WorkspacePathIsNarrowAndCutToItsBuffer) {
    Start();
    IKVMemProgramManager& manager = host->Manager();
    EXPECT_EQ(std::string(manager.GetWorkspacePath()), workspace);
    // The 300 letters alone exceed the limit, so the path is cut however short the temporary
    // workspace path is.
    const std::string deep = workspace + "/" + std::string(300, 'd');
    host->Initialize(KVToWide(deep));
    const std::string answer = manager.GetWorkspacePath();
    // 259 characters and the terminating null make 260. The cut keeps the front of the path, and
    // the answer stays a terminated string.
    EXPECT_EQ(answer.size(), 259u);
    EXPECT_EQ(answer, deep.substr(0, 259));
    EXPECT_EQ(manager.Reserved(12345), 0);
    EXPECT_EQ(manager.GetProgramFile(), nullptr);
    EXPECT_EQ(manager.GetBridgeBoard(), nullptr);
}

TEST_F(HostTest, SetProgressClampsTheFraction) {
    Product("P", "Progress=0,0.5,0.999,1,-1,2,nan\n");
    // Traced through the list: the start sends KV_PROGRESS_UNKNOWN, then 0 gives 0, 0.5 gives 50,
    // 0.999 gives 99, 1 is held at 99, -1 is raised to 0, 2 is held at 99 and nan counts as 0. The
    // final 100 comes from the end of the operation and not from the plug-in.
    StartWith("P");
    view.Clear();
    Run(host->BlankCheck());
    // 99 at most while the operation runs: only its end fills the bar.
    EXPECT_EQ(view.Progress(), (std::vector<int>{KV_PROGRESS_UNKNOWN, 0, 50, 99, 99, 0, 99, 0, 100}));
}

TEST_F(HostTest, OnlyAJobMovesTheBar) {
    // Read ID and Auto Detect run on the front end's thread; a plug-in that
    // reports progress there (or from its pages) leaves the bar alone.
    Product("P", "ID=AB\nProgress=0.5\n");
    StartWith("P");
    view.Clear();
    // Called with no operation running at all; the two commands after it cover reports made while
    // the plug-in is at work on the calling thread.
    host->Manager().SetProgress(0.5);
    ASSERT_TRUE(host->ReadId());
    ASSERT_TRUE(host->AutoDetect());
    EXPECT_TRUE(view.Progress().empty());
}

TEST_F(HostTest, CloseReleasesThePluginAndTheFile) {
    Product("P");
    StartWith("P");
    Load(Bin("image.bin", 4));
    // Makes sure there is a file to give up, or the null check after Close would prove nothing.
    ASSERT_NE(host->GetProgramFile(), nullptr);
    host->Close();
    EXPECT_FALSE(host->PluginLoaded());
    EXPECT_EQ(host->GetProgramFile(), nullptr);
    EXPECT_FALSE(host->HasWorker());
    EXPECT_EQ(Calls("P").back(), "Release");
}

}  // namespace
