// The programming page: the product list, the controls the host enables,
// the commands on the GUI thread and the jobs on the worker, whose view
// calls run on the GUI thread while the window keeps working.
#include <algorithm>
#include <array>

#include <QFile>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>

#include "omniburn/ui/EditorTabControl.h"
#include "omniburn/ui/FileChooser.h"
#include "omniburn/ui/FileEditorDlg.h"
#include "omniburn/ui/MessageBox.h"
#include "omniburn/ui/QtText.h"
#include "shared/common/TextConvert.h"
#include "omniburn/ui/ReadAllDlg.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::ElementsAre;

// Works the programming page through its own widgets, with products described by small ini texts
// that tell the test plug-in what it can do and what its calls return. A test writes its products,
// opens the window, chooses one and then loads an image where the command needs it. Load, Read ID
// and Auto Detect are finished when their click returns, whereas Program, Verify, Read, Dump and
// Blank Check run on the worker, so WaitIdle has to come before their results are read. Dialog
// handlers are queued beforehand, in the order the dialogs will appear. The tests of file filters,
// chosen paths and message box widths call the helpers directly, without the main window.
std::vector<std::string> ComboItems(QComboBox* combo) {
    return Texts(combo->count(), [combo](int i) { return combo->itemText(i); });
}

TEST_F(WindowTest, TheProductListIsSortedAndNothingIsSelected) {
    // The names are mixed in case on purpose: sorting by bytes would put the lower-case beta after
    // Gamma, while the list expects it between Alpha and Gamma.
    Product("beta");
    Product("Alpha");
    Product("Gamma");
    // The list drops the .ini ending of a product but does not filter by it, so this file appears
    // under its full name.
    dir.Write("workspace/ProductList/a.ini.bak", "");
    Open();
    EXPECT_THAT(ComboItems(Page().ProductCombo()), ElementsAre("a.ini.bak", "Alpha", "beta", "Gamma"));
    EXPECT_EQ(Page().ProductCombo()->currentIndex(), -1);
    // Read ID needs a loaded plug-in and is off without a product, while Auto Detect and Load work
    // before one is chosen.
    EXPECT_FALSE(Page().ReadIdButton()->isEnabled());
    EXPECT_TRUE(Page().AutoDetectButton()->isEnabled());
    EXPECT_TRUE(Page().LoadButton()->isEnabled());
    EXPECT_TRUE(Page().IdEdit()->isReadOnly());
    EXPECT_TRUE(Page().ProgramFileEdit()->isReadOnly());
}

TEST_F(WindowTest, ChoosingTheShownProductAgainLoadsAFreshPlugIn) {
    Product("Alpha");
    Open();
    Choose("Alpha");
    // The same entry is picked again, so the combo's index does not change; the reload must not
    // depend on a change of index.
    Choose("Alpha");
    EXPECT_EQ(CountCalls("Alpha", "Create"), 2);
    // The first plug-in is released and the second stays loaded, hence one release for two
    // creations.
    EXPECT_EQ(CountCalls("Alpha", "Release"), 1);
    EXPECT_EQ(Page().ProductCombo()->currentText(), "Alpha");
}

TEST_F(WindowTest, AProductWhoseLibraryDoesNotLoadSaysSoAndOffersNothing) {
    dir.Write("workspace/ProductList/Broken.ini", "[ProgramAlgorithm]\nLibrary=libMissing.so\n");
    Open();
    modals.ExpectMessage();
    Choose("Broken");
    // The library named in the ini file is looked up in the workspace folder, and the message
    // gives the resulting full path.
    EXPECT_THAT(modals.Messages(),
                ElementsAre("Load program algorithm library (" + workspace + "/libMissing.so) failed"));
    EXPECT_FALSE(Page().ReadIdButton()->isEnabled());
    EXPECT_EQ(window->Tabs()->count(), 1);
}

// One product description and the controls it should switch on. The flags are compared by
// position, so their order here must match the order in which the test reads the buttons.
struct ControlCase {
    const char* what;
    const char* lines;
    bool withFile;
    // Read ID, Blank Check, Erase, Program, Verify, Read, Dump, File Editor
    std::array<bool, 8> enabled;
};

// Read ID is on in every row because a loaded plug-in is enough for it. Capability 0x04 governs
// Program and Verify, but both also wait for a file. The 0x3F row shows that a capability is not
// enough by itself: with the modules set as given, even Blank Check and Erase stay off although
// their bits 0x01 and 0x02 are set.
const ControlCase kControlCases[] = {
    {"blank check alone", "Capabilities=0x01\n", false, {1, 1, 0, 0, 0, 0, 0, 0}},
    {"erase alone", "Capabilities=0x02\n", false, {1, 0, 1, 0, 0, 0, 0, 0}},
    {"program needs a file", "Capabilities=0x04\n", false, {1, 0, 0, 0, 0, 0, 0, 0}},
    {"program with a file", "Capabilities=0x04\n", true, {1, 0, 0, 1, 1, 0, 0, 0}},
    {"read and dump", "Capabilities=0x28\n", false, {1, 0, 0, 0, 0, 1, 1, 0}},
    {"file editor needs a file", "Capabilities=0x10\n[File Editor]\nPageProfile=editor.ini\n", false,
     {1, 0, 0, 0, 0, 0, 0, 0}},
    {"file editor with a file", "Capabilities=0x10\n[File Editor]\nPageProfile=editor.ini\n", true,
     {1, 0, 0, 0, 0, 0, 0, 1}},
    {"file editor without pages", "Capabilities=0x10\n", true, {1, 0, 0, 0, 0, 0, 0, 1}},
    {"every bit without modules", "Capabilities=0x3F\nProgramModule=0\nReadModule=2\nFileEditorModule=0\n", true,
     {1, 0, 0, 0, 0, 0, 0, 0}},
    {"everything", "Capabilities=0x7F\n[File Editor]\nPageProfile=editor.ini\n", true, {1, 1, 1, 1, 1, 1, 1, 1}},
};

// WithParamInterface is used and not TestWithParam, because WindowTest already brings in the test
// base class and a second copy of it would be ambiguous.
class ControlEnabling : public WindowTest, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlEnabling, FollowsCapabilitiesModulesAndTheLoadedFile) {
    Product("Chip", GetParam().lines);
    Open();
    Choose("Chip");
    // The file is loaded after the product is chosen, since choosing a product starts it off
    // without an image.
    if (GetParam().withFile) {
        Load(dir.Write("image.bin", std::string(32, '\x5A')));
        EXPECT_EQ(Status(), "Load file successfully");
        EXPECT_EQ(Page().ProgramFileEdit()->text().toStdString(), dir.File("image.bin"));
    }
    COmniburnMainDlg& page = Page();
    // The eight states are gathered in one array and compared together, so a failure shows the
    // whole row and not just the first control that differs.
    const std::array<bool, 8> enabled = {
        page.ReadIdButton()->isEnabled(), page.BlankCheckButton()->isEnabled(), page.EraseButton()->isEnabled(),
        page.ProgramButton()->isEnabled(), page.VerifyButton()->isEnabled(),     page.ReadButton()->isEnabled(),
        page.DumpButton()->isEnabled(),   window->FileEditorAction()->isEnabled()};
    EXPECT_EQ(enabled, GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Cases, ControlEnabling, ::testing::ValuesIn(kControlCases), CaseName());

TEST_F(WindowTest, CancellingLoadForgetsThePreviousFile) {
    Product("Chip", "Capabilities=0x04\n");
    Open();
    Choose("Chip");
    Load(dir.Write("image.bin", std::string(16, '\x01')));
    // Program has to be on at this point, otherwise finding it off after the cancel would prove
    // nothing.
    ASSERT_TRUE(Page().ProgramButton()->isEnabled());
    modals.ExpectCancel();
    Click(Page().LoadButton());
    EXPECT_FALSE(Page().ProgramButton()->isEnabled());
    EXPECT_TRUE(Page().ProgramFileEdit()->text().isEmpty());
    // A cancel is not a failure: the status line is emptied, so it no longer reports the earlier
    // load either.
    EXPECT_EQ(Status(), "");
    // Two choosers were opened, the one that loaded the image and the one cancelled. The filter
    // text of the first is compared; the second entry is there to fix the count at two.
    EXPECT_THAT(modals.Filters(),
                ElementsAre("Korvane Rom File(.qmf) (*.qmf);;Binary(.bin) (*.bin);;Intel Hex(.hex) (*.hex);;All File(*.*) (*)",
                            ::testing::_));
}

TEST_F(WindowTest, AJobHoldsTheControlsWhileItsViewerIsOpenAndGivesThemBack) {
    Product("Chip", "Capabilities=0x3F\nMemoryMap=Code:0x100:20;Trim:0:4096\nProgress=1\n" + kEditorPage);
    Open();
    Choose("Chip");
    Load(dir.Write("image.bin", std::string(16, '\x01')));
    // The flags start as false, which is also what is expected of them, so it is the heights and
    // the status text below that prove the handler ran.
    std::array<bool, 6> duringJob{};
    std::vector<int> heights;
    std::string statusDuringViewer;
    modals.Expect([&](QWidget* dialog) {
        COmniburnMainDlg& page = Page();
        duringJob = {page.ReadButton()->isEnabled(),   page.ReadIdButton()->isEnabled(),
                     page.ProductCombo()->isEnabled(), page.LoadButton()->isEnabled(),
                     page.AutoDetectButton()->isEnabled(), window->FileEditorAction()->isEnabled()};
        auto* viewer = static_cast<CKVReadAllDlg*>(dialog);
        // The heights are taken while the viewer is open, because its boxes may not outlive the
        // dialog.
        for (CKVReadAllDumpBox* box : viewer->Page()->DumpBoxes()) heights.push_back(box->height());
        statusDuringViewer = Status();
        viewer->accept();
    });
    // The click starts the job and returns; the viewer is opened and answered while WaitIdle lets
    // the window's events run.
    Click(Page().ReadButton());
    WaitIdle();
    EXPECT_EQ(duringJob, (std::array<bool, 6>{}));
    // The nominal heights, the short region's more where its font's lines are taller.
    EXPECT_THAT(heights, ElementsAre(::testing::Ge(40), 500));
    EXPECT_EQ(statusDuringViewer, "Read successfully") << "the viewer opens once the status line says what it shows";
    EXPECT_EQ(Status(), "Read successfully");
    EXPECT_EQ(Page().ProgressBar()->value(), 100);
    EXPECT_TRUE(Page().ReadButton()->isEnabled());
    EXPECT_TRUE(Page().ProductCombo()->isEnabled());
    EXPECT_TRUE(window->FileEditorAction()->isEnabled());
}

TEST_F(WindowTest, AFailedJobSaysSoInTheStatusAndTheResultBeforeItsBox) {
    Product("Chip", "BlankCheck=-12\nErrorMessage=no answer from the chip\n");
    Open();
    Choose("Chip");
    // These are filled in while the box is still up. Reading the window after the box had closed
    // could not show which came first, the status or the box.
    std::string statusUnderTheBox;
    std::string resultUnderTheBox;
    std::string box;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    modals.Expect([&](QWidget* dialog) {
        auto* message = static_cast<QMessageBox*>(dialog);
        statusUnderTheBox = Status();
        resultUnderTheBox = Result();
        box = message->windowTitle().toStdString() + " / " + message->text().toStdString() + " / " +
              message->informativeText().toStdString();
        icon = message->icon();
        message->accept();
    });
    Click(Page().BlankCheckButton());
    WaitIdle();
    EXPECT_EQ(statusUnderTheBox, "Blank check failed (KV_BB_TIMEOUT): no answer from the chip");
    EXPECT_EQ(resultUnderTheBox, "FAIL | Blank Check: Blank check failed (KV_BB_TIMEOUT): no answer from the chip");
    // One failure is spread over the box as title, heading and explaining text. The status line
    // joins the last two with a colon, and the result area puts FAIL and the operation in front of
    // that.
    EXPECT_EQ(box, "Omniburn - Blank Check / Blank check failed (KV_BB_TIMEOUT) / no answer from the chip");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(Status(), "Blank check failed (KV_BB_TIMEOUT): no answer from the chip");
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    EXPECT_EQ(Page().ResultArea()->VerdictColour(), QColor(0xC6, 0x28, 0x28));
}

TEST_F(WindowTest, APlugInThatThrowsFromProgramLeavesTheWindowRunning) {
    // The plug-in throws on the worker thread, where an exception that nobody catches would end
    // the whole process. The host has to turn it into a failed result that carries the exception's
    // text.
    Product("Chip", "ID=A1\nThrow=ProgramFile\n");
    Open();
    Choose("Chip");
    Load(dir.Write("image.bin", std::string(16, '\x5A')));
    std::string message;
    modals.Expect([&](QWidget* dialog) {
        // The failure's box: the status line over the text that explains it.
        message = static_cast<QMessageBox*>(dialog)->informativeText().toStdString();
        static_cast<QDialog*>(dialog)->accept();
    });
    Click(Page().ProgramButton());
    WaitIdle();
    EXPECT_EQ(Status(), "Program failed (KV_MP_UNKNOWN_ERROR): Program stopped: the plug-in's ProgramFile failed with "
                        "an exception (the test plug-in's ProgramFile throws)");
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    EXPECT_EQ(message, "Program stopped: the plug-in's ProgramFile failed with an exception "
                       "(the test plug-in's ProgramFile throws)");
    EXPECT_TRUE(window->isVisible());
    // A second command on the same plug-in shows that the host went back to idle and did not drop
    // the plug-in after the exception.
    Click(Page().ReadIdButton());
    EXPECT_EQ(Status(), "Read ID successfully") << "the window and the plug-in carry on";
}

TEST_F(WindowTest, TheBarMovesThroughAProgramThatTakesItsWireTime) {
    // Fusemill on a 912x whose bench takes the time the wire would.
    std::filesystem::create_symlink(OMNIBURN_BIN_DIR "/workspace/libFusemill.so", workspace + "/libFusemill.so");
    dir.Write("workspace/ProductList/AC912x.ini",
              "[ProgramAlgorithm]\nLibrary=libFusemill.so\n[Config]\nDetectID=AC9121\nWriteDelay=0\n"
              "[BlankCheck]\nLength=8192\n[MemoryMap]\nCRC32ByteAddr=508\nReadVerifySize=512\n");
    // The bench is set up before Open so that the window connects to a 912x and not to the default
    // register map chip.
    Bench("Timing=wire\n[Board0]\nChip=912x\nTrace=trace.txt\nDevice=devices/bench0\n");
    Open();
    Choose("AC912x");
    Load(dir.Write("image.bin", std::string(512, '\x3C')));
    modals.Expect([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); });  // the CRC lines
    std::vector<int> seen;
    Click(Page().ProgramButton());
    // The condition does two jobs: it samples the bar whenever it is evaluated and ends the wait
    // once the host is idle. A value equal to the one before is skipped, so samples of 0, 3, 3, 7
    // are kept as 0, 3, 7.
    ASSERT_TRUE(WaitFor([&] {
        const int value = Page().ProgressBar()->value();
        if (seen.empty() || seen.back() != value) seen.push_back(value);
        return !Host().IsBusy();
    }));
    EXPECT_EQ(Status(), "Program successfully");
    EXPECT_GE(seen.size(), 10u) << "the bar moved in steps the operator sees";
    // Since repeats next to each other were dropped, a sorted list means that the bar rose at each
    // recorded step and never fell back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.back(), 99);
}

TEST_F(WindowTest, ProgramAndVerifyWriteTheSimulatedChip) {
    Product("Chip", "Capabilities=0x3F\nSlave=0x50\nIdRegister=0\nIdLength=4\nMemoryMap=Chip:0:64\n");
    Open();
    Choose("Chip");
    std::string image(64, '\0');
    // The bytes run from 0xA0 to 0xDF without a repeat, so data written to the wrong place or in
    // the wrong order cannot pass for the right image.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(0xA0 + i);
    Load(dir.Write("image.bin", image));
    Click(Page().ProgramButton());
    WaitIdle();
    EXPECT_EQ(Status(), "Program successfully");
    // The ID is four bytes from register 0, which the image also covers. Had it been read after
    // the write it would be A0A1A2A3, so the zeros prove that the check came first.
    EXPECT_EQ(Page().IdEdit()->text(), "00000000") << "Check ID read the factory-fresh chip first";
    Click(Page().VerifyButton());
    WaitIdle();
    EXPECT_EQ(Status(), "Verify successfully");
    // The write starts at register 0 and carries 32 bytes, half of the 64-byte image. Matching its
    // start is enough to show that the data reached the bus.
    EXPECT_THAT(Trace(), ::testing::Contains(::testing::StartsWith("I2CW bus=0 slave=0x50 alen=1 reg=0x0 len=32 data=a0a1")));

    const std::string dump = dir.File("chip.dump");
    // Dump asks for its file before the job starts, so the answer has to be waiting when the
    // button is clicked.
    modals.ExpectFile(dump);
    Click(Page().DumpButton());
    WaitIdle();
    EXPECT_EQ(Status(), "Dump successfully");
    // Reading the chip back into a file gives the programmed image again, which checks the write
    // by a path that does not rely on Verify.
    EXPECT_EQ(TempDir::Read(dump), image);
    EXPECT_EQ(modals.Filters().back(), "All Files(*.*) (*)");
}

TEST_F(WindowTest, CancellingDumpsChooserRunsNothing) {
    Product("Chip", "Capabilities=0x3F\nMemoryMap=Code:0:4\n");
    Open();
    Choose("Chip");
    ASSERT_TRUE(Page().DumpButton()->isEnabled());
    // A copy of the job's state from before the click. Comparing the whole state afterwards
    // catches an operation that was begun and then abandoned, which the busy flag alone would
    // miss.
    const JobState before = Host().Job();
    modals.ExpectCancel();
    Click(Page().DumpButton());
    EXPECT_EQ(modals.Filters().back(), "All Files(*.*) (*)");
    EXPECT_FALSE(Host().IsBusy());
    // No WaitIdle is needed here: the chooser is answered within the click, and after a cancel no
    // job follows.
    EXPECT_EQ(CountCalls("Chip", "Dump"), 0);
    EXPECT_EQ(Host().Job(), before) << "no operation began";
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Page().DumpButton()->isEnabled());
}

TEST_F(WindowTest, AutoDetectWithTwoMatchesNamesBothAndSelectsNone) {
    Product("Alpha", "ID=A1\n");
    Product("Beta", "ID=B2\n");
    // Gamma's Read ID fails. Auto Detect passes over such a product without a box of its own, and
    // the message names just the two that answered.
    Product("Gamma", "ReadID=-71\n");
    Open();
    modals.ExpectMessage();
    Click(Page().AutoDetectButton());
    EXPECT_THAT(modals.Messages(), ElementsAre("ID is ambiguous:\r\n\r\nProduct Alpha detect ID A1\r\n"
                                               "Product Beta detect ID B2\r\n\r\nPlease select product manually."));
    EXPECT_EQ(Page().ProductCombo()->currentIndex(), -1);
    // Auto Detect has to load plug-ins to try them. With no clear winner the page ends as it
    // began, with no product and nothing that depends on one.
    EXPECT_FALSE(Page().ReadIdButton()->isEnabled()) << "no plug-in stays loaded";
    EXPECT_EQ(Status(), "");
}

// One way of leaving the built-in editor, and the status line that should follow from it.
struct EditCase {
    const char* what;
    bool change;     // the operator types into the page's field
    bool escape;     // and leaves with Escape rather than the close box
    const char* status;
};

// GoogleTest prints a parameter through this function and would otherwise show its raw bytes. It
// is found through the argument's type, so it must stay in the same namespace as EditCase.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

// Adds the parameter to the window fixture through the interface class, as ControlEnabling does.
class BuiltInEdit : public WindowTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(BuiltInEdit, IsReportedAsAnEditOnlyWhenItWroteSomething) {
    const EditCase& c = GetParam();
    Product("Chip", "Capabilities=0x10\n" + kEditorPage);
    Open();
    Choose("Chip");
    Load(dir.Write("image.bin", std::string(16, '\x01')));
    std::string opened;
    modals.Expect([&](QWidget* dialog) {
        opened = dialog->windowTitle().toStdString();
        if (c.change) {
            // The field is found by its object name, so the name must match the one in the editor
            // page that the product was given.
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("TRIM"));
            ASSERT_NE(field, nullptr);
            field->setFocus();
            // With the old text selected, the keys typed next replace it and are not added to it.
            field->selectAll();
            QTest::keyClicks(field, "0x5A");
        }
        if (c.escape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });
    // Of the three cases only this one asks about saving, so only here are the two answers queued.
    // In the others a question would reach the driver with no handler waiting and be recorded as
    // unexpected.
    if (c.change && !c.escape) {
        modals.ExpectMessage();  // the image is modified: save it
        // The save chooser is cancelled, yet the status still reports a successful edit: it speaks
        // of the image held by the program, not of a file on disk.
        modals.ExpectCancel();
    }
    window->FileEditorAction()->trigger();
    EXPECT_EQ(opened, "File Editor");
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(StatusColour(), QColor(Qt::black));
    // The plug-in is told that editing has ended in all three cases, including those where nothing
    // was written.
    EXPECT_EQ(CountCalls("Chip", "EndEdit"), 1);
    // Nothing may be left in the queue: an unused answer would mean that an expected question was
    // not asked.
    EXPECT_EQ(modals.Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BuiltInEdit, ::testing::Values(
    EditCase{"closed after a change", true, false, "Edit file successfully"},
    EditCase{"closed without a change", false, false, "Edit file: nothing was written"},
    EditCase{"left with Escape after a change", true, true, "Edit file: nothing was written"}),
    CaseName());

// File Editor is offered on the capability, the module and a loaded image:
// a plug-in that edits by itself needs no page, and so does the built-in
// editor's Save of its own file.
TEST_F(WindowTest, FileEditorNeedsTheCapabilityTheModuleAndAnImageNotPages) {
    Product("Self", "Capabilities=0x10\nEdit=0\n");
    Product("Pageless", "Capabilities=0x10\n");
    Product("NoModule", "Capabilities=0x10\nFileEditorModule=0\n");
    // 0x0F sets the four bits below 0x10, so the file editor's own bit is the one missing.
    Product("NoBit", "Capabilities=0x0F\n");
    Open();
    const std::string image = dir.Write("image.bin", std::string(16, '\x01'));
    for (const char* product : {"NoModule", "NoBit"}) {
        Choose(product);
        // Loading an image rules out the missing file as the reason, which leaves the module or
        // the capability bit.
        Load(image);
        EXPECT_FALSE(window->FileEditorAction()->isEnabled()) << product;
    }

    Choose("Self");
    // An image was loaded under the product before this one, and choosing a new product has
    // dropped it. That is why Load is repeated after each choice.
    EXPECT_FALSE(window->FileEditorAction()->isEnabled()) << "no image yet";
    Load(image);
    ASSERT_TRUE(window->FileEditorAction()->isEnabled());
    window->FileEditorAction()->trigger();
    EXPECT_EQ(Status(), "Edit file successfully");
    EXPECT_EQ(CountCalls("Self", "Edit file=yes"), 1);

    Choose("Pageless");
    Load(image);
    ASSERT_TRUE(window->FileEditorAction()->isEnabled());
    const std::string saved = dir.File("settings.bin");
    // Starts at a count that no tab bar can have, so the 0 expected below can only come from the
    // handler.
    int tabs = -1;
    modals.Expect([&](QWidget* dialog) {
        auto* editor = dynamic_cast<CKVMemFileEditorDlg*>(dialog);
        ASSERT_NE(editor, nullptr);
        tabs = editor->TabControl()->Bar()->count();
        // Save's chooser is the next dialog the driver answers, once this handler is done.
        QTimer::singleShot(0, editor, [editor] {
            editor->SaveButton()->click();
            // Closing comes after the click on Save, which returns once its chooser has been
            // answered, so the file is written while the editor is still open.
            editor->close();
        });
    });
    // Queued second because the editor appears first and the chooser is opened from within it.
    modals.ExpectFile(saved);
    window->FileEditorAction()->trigger();
    EXPECT_EQ(tabs, 0);
    EXPECT_EQ(TempDir::Read(saved).size(), 24u) << "the header and its CRC";
    EXPECT_EQ(Status(), "Edit file successfully");
}

// A list of file types as the program describes them, and the single string that Qt's file dialog
// takes.
struct FilterCase {
    const char* what;
    std::vector<FileFilter> filters;
    const char* expected;
};

// Needs no window, since the conversion is a plain function from filters to text.
class ChooserFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ChooserFilter, BecomesQtsFilterText) {
    // Each type becomes its description with the pattern in brackets, and types are joined by two
    // semicolons. The pattern *.* is passed on as a bare *, which also matches names that have no
    // dot.
    EXPECT_EQ(KVChooserFilter(GetParam().filters).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserFilter,
    ::testing::Values(FilterCase{"one type", {{L"Korvane Rom File(.qmf)", L"*.qmf"}}, "Korvane Rom File(.qmf) (*.qmf)"},
                      FilterCase{"all files match names without a dot",
                                 {{L"Binary(.bin)", L"*.bin"}, {L"All Files(*.*)", L"*.*"}},
                                 "Binary(.bin) (*.bin);;All Files(*.*) (*)"}),
    CaseName());

// A name Qt shows with U+FFFD still names its file: the chooser's answer
// goes back to the bytes of the entries it stands for.
TEST(Chooser, AnswersWithTheBytesOfTheNameChosen) {
    TempDir dir;
    // The lone byte E9 is not valid UTF-8, so Qt cannot show this folder's name exactly either;
    // the lookup has to work for folders as well as for files.
    const std::string folder = dir.File("f\xe9");
    std::filesystem::create_directory(folder);
    const std::string file = dir.Write("f\xe9/bad\xff\xfe.qmf", "x");
    // This name and the next differ in their last byte, but Qt shows both as an a followed by
    // U+FFFD.
    dir.Write("f\xe9/a\xff", "");
    dir.Write("f\xe9/a\xfe", "");
    // Decoding the name first loses the bad bytes, just as a path coming back from the chooser has
    // lost them. KVChosenPath then has to find the entry that the decoded name stands for.
    const auto chosen = [](const std::string& path) { return KVToNarrow(KVChosenPath(QFile::decodeName(path.c_str()))); };
    EXPECT_EQ(chosen(file), file);
    // The file does not exist yet, but its folder does, so the folder's bytes are restored and the
    // last part is kept.
    EXPECT_EQ(chosen(folder + "/new.qmf"), folder + "/new.qmf") << "a new name stays as typed";
    // The bytes EF BF BD are U+FFFD in UTF-8. With two candidates the name is left as decoded,
    // because guessing could open the wrong file.
    EXPECT_EQ(chosen(folder + "/a\xff"), folder + "/a\xef\xbf\xbd") << "two entries Qt shows alike: neither is taken";
    EXPECT_EQ(chosen(dir.File("plain.qmf")), dir.File("plain.qmf"));
    // What a widget shows of such a name, and what it gives back.
    EXPECT_EQ(KVQtShown(KVToWide(file)).toStdString(), dir.File("f\\xe9/bad\\xff\\xfe.qmf"));
    // Unlike the decoding above, the program's own conversion to Qt text and back keeps the bad
    // bytes, so a path held in a widget can still open its file.
    EXPECT_EQ(KVToNarrow(KVWide(KVQt(KVToWide(file)))), file);
}

}  // namespace

namespace {

// A box with a short text is as wide as its title bar needs ("Detect ID
// failed" under "Omniburn - Auto Detect" was cut to "Om…urn").
TEST_F(UiTest, ABoxIsNeverNarrowerThanItsTitle) {
    std::vector<std::string> cut;
    // The same check is queued twice, once for each of the two boxes shown below.
    for (int i = 0; i < 2; ++i)
        modals.Expect([&](QWidget* box) {
            const int title = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
            // The box is measured against the helper's own figure and also against the title's
            // text width plus 100 pixels, so a mistake in the helper cannot hide itself.
            if (box->width() < KVMessageBoxTitleRoom(*box) || box->width() < title + 100)
                cut.push_back(box->windowTitle().toStdString() + ": " + std::to_string(box->width()));
            static_cast<QDialog*>(box)->accept();
        });
    // A text this short cannot widen the box by itself, so its width has to come from the title.
    KVShowMessage(nullptr, QStringLiteral("No"), MessageIcon::Warning);
    KVShowFailure(nullptr, QStringLiteral("Auto Detect"), QStringLiteral("Detect ID failed"), QStringLiteral("Detect ID failed"));
    // Both handlers must have run; otherwise the empty list below would mean that nothing was
    // measured.
    EXPECT_EQ(modals.Pending(), 0u);
    EXPECT_THAT(cut, ::testing::IsEmpty());
}

}  // namespace

namespace {

TEST_F(WindowTest, ALoadThatFailsNamesTheFileInItsBoxAndTheLog) {
    Product("Chip");
    Open();
    Choose("Chip");
    // The file holds three bytes, far fewer than the 528 of a header, so loading fails on its
    // length.
    const std::string bad = dir.Write("images/bad.qmf", "QMX");
    // Two dialogs follow from one click: the chooser that gives the path, then the box that
    // reports the failure. The answers are queued in that order.
    modals.ExpectFile(bad);
    modals.ExpectMessage();
    Click(Page().LoadButton());
    // The status line gives the code without the path; the heading of the box and the log entry
    // add which file it was.
    EXPECT_EQ(Status(), "Load file failed (KV_PF_INVALID_FILE)");
    EXPECT_THAT(modals.Headings(), ::testing::ElementsAre("Load file failed (KV_PF_INVALID_FILE): " + bad));
    EXPECT_THAT(modals.Messages(), ::testing::ElementsAre("Load file failed\nthe file is shorter than a .qmf header (528 bytes)"));
    std::vector<std::string> log;
    // An entry is flattened to its operation and text, so that one comparison covers both.
    for (const LogEntry& e : Page().LogPane()->Model()->Log().Entries()) log.push_back(e.operation + " | " + e.text);
    // Contains is used because the log may hold entries from opening the window and choosing the
    // product as well.
    EXPECT_THAT(log, ::testing::Contains("Load | Load file failed (KV_PF_INVALID_FILE): " + bad));
}

}  // namespace
