// The window on a copy of the demo workspace that `make run` opens, with
// the real plug-ins: their pages join the tabs and go again, the 912x
// sample goes onto a simulated 912x the way an operator puts it there, and
// its trim area is edited through File › File Editor and saved as .qmf.
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabBar>
#include <QTextBlock>

#include <cstdio>
#include <filesystem>

#include "omniburn/core/image/ProgramFile.h"
#include "omniburn/ui/EditorTabControl.h"
#include "omniburn/ui/FileEditorDlg.h"
#include "omniburn/ui/ReadAllDlg.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

using ::testing::ElementsAre;

// Drives the window through whole operator tasks on the demo workspace: choosing products,
// programming and reading back a sample, picking files, and editing a trim value. The fixture puts
// the workspace in place before a test calls Open(). Dialogs are answered by handlers queued on
// modals before the click or action that raises them, in the order they will appear. The handlers
// copy what a dialog shows into local variables, and the test checks these once the dialog is
// gone.
class DemoWorkspace : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseDemoWorkspace();
    }
    std::vector<std::string> TabTexts() {
        QTabWidget* tabs = window->Tabs();
        return Texts(tabs->count(), [tabs](int i) { return tabs->tabText(i); });
    }
};

TEST_F(DemoWorkspace, EachProductBringsItsPlugInsPages) {
    Open();
    // A superset match lets the workspace gain further products without breaking this test.
    EXPECT_THAT(Texts(Page().ProductCombo()->count(), [&](int i) { return Page().ProductCombo()->itemText(i); }),
                ::testing::IsSupersetOf({"AC912x OTP", "PM4631 MTP", "PM4631 Online"}));
    Choose("PM4631 Online");
    EXPECT_THAT(TabTexts(), ElementsAre("Main", "Setting", "Info"));
    EXPECT_TRUE(Page().ReadIdButton()->isEnabled());
    Choose("PM4631 MTP");
    EXPECT_THAT(TabTexts(), ElementsAre("Main", "Info"));
    Choose("AC912x OTP");
    EXPECT_THAT(TabTexts(), ElementsAre("Main", "Info"));
    // Selects the plug-in's Info page, so that the close below happens while a page about to be
    // removed is the current one.
    window->Tabs()->setCurrentIndex(1);
    EXPECT_TRUE(window->Tabs()->widget(1)->isVisible());
    EXPECT_TRUE(window->close());
    EXPECT_THAT(TabTexts(), ElementsAre("Main")) << "closing unloads the plug-in and its pages";
}

TEST_F(DemoWorkspace, TheAC912xSampleIsProgrammedVerifiedAndRead) {
    Open();
    ASSERT_TRUE(window->IsConnected());
    Choose("AC912x OTP");
    Click(Page().ReadIdButton());
    EXPECT_EQ(Status(), "Read ID successfully");
    EXPECT_EQ(Page().IdEdit()->text(), "AC9121");

    Load(workspace + "/samples/AC912x.qmf");
    // Queued before the click, as the job raises its message box while WaitIdle() waits or
    // earlier. Without an expectation in place the box would have no answer prepared.
    modals.ExpectMessage();
    Click(Page().ProgramButton());
    WaitIdle();
    EXPECT_EQ(Status(), "Program successfully");
    EXPECT_EQ(Page().ProgressBar()->value(), 100);
    modals.ExpectMessage();
    Click(Page().VerifyButton());
    WaitIdle();
    EXPECT_EQ(Status(), "Verify successfully");
    EXPECT_THAT(modals.Messages(), ElementsAre(::testing::HasSubstr("Write Block 0 successfully"),
                                               ::testing::HasSubstr("Block 0 is verified asSuccess")));

    std::vector<std::string> names;
    std::string firstLine;
    // The viewer is read while it is open and then accepted, which lets the Read finish.
    modals.Expect([&](QWidget* dialog) {
        auto* viewer = static_cast<CKVReadAllDlg*>(dialog);
        for (QLabel* label : viewer->Page()->NameLabels()) names.push_back(label->text().toStdString());
        firstLine = viewer->Page()->DumpBoxes().at(0)->LineText(0).toStdString();
        viewer->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    EXPECT_THAT(names, ElementsAre("Name: Firmware Code0", "Name: Trim0", "Name: Firmware Code1", "Name: Trim1"));
    const std::string image = TempDir::Read(workspace + "/samples/AC912x.bin");
    // Guards the loop below, which indexes the first 16 bytes.
    ASSERT_GE(image.size(), 16u);
    // Builds the dump's first line: the address, two spaces, then 16 bytes as two digits and a
    // space, with one more space after the eighth. Bytes 00 to 0F would give "0x00000000  00 01 02
    // 03 04 05 06 07  08 09" and so on, ending in a space.
    std::string expected = "0x00000000  ";
    for (int i = 0; i < 16; ++i) {
        char hex[4];
        // The buffer holds two digits, a space and the terminator. Without the cast a byte such as
        // 0xF0 could be sign-extended to FFFFFFF0 and cut to "FFF".
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(image[i]));
        expected += hex;
        if (i == 7) expected += ' ';
    }
    EXPECT_EQ(firstLine, expected);
    EXPECT_EQ(Status(), "Read successfully");
}

TEST_F(DemoWorkspace, AnotherProductClosesTheImageOfTheFirst) {
    Open();
    Choose("AC912x OTP");
    Load(workspace + "/samples/AC912x.qmf");
    ASSERT_TRUE(Page().ProgramButton()->isEnabled());
    // The change of product alone has to close the file: path, button and status line are checked
    // without any further click.
    Choose("PM4631 MTP");
    EXPECT_EQ(Page().ProgramFileEdit()->text(), "");
    EXPECT_FALSE(Page().ProgramButton()->isEnabled()) << "the 912x image must not go onto a 4631";
    EXPECT_EQ(Status(), "Program file closed: it was loaded for product AC912x OTP; load the image for this product");
}

TEST_F(DemoWorkspace, ChoosersOpenWhereTheyWereLastLeft) {
    Open();
    Choose("AC912x OTP");
    std::vector<std::string> folders;
    // Answers one Load with the given file and notes the folder the chooser opened in. The folder
    // is read before selectFile(), which may move the chooser to the file's own folder.
    auto openIn = [&](const std::string& file) {
        modals.Expect([&, file](QWidget* dialog) {
            auto* chooser = static_cast<QFileDialog*>(dialog);
            folders.push_back(chooser->directory().absolutePath().toStdString());
            chooser->selectFile(QString::fromStdString(file));
            // QFileDialog::accept() is protected, so the call goes through QDialog, where it is
            // public; being virtual, it still runs the file dialog's version.
            static_cast<QDialog*>(chooser)->accept();
        });
        Click(Page().LoadButton());
    };
    openIn(workspace + "/samples/AC912x.qmf");
    const std::string elsewhere = dir.Write("images/other.bin", std::string(64, '\x11'));
    openIn(elsewhere);
    // Loads the same file again, because the folder left by one choice shows only when the next
    // chooser opens.
    openIn(elsewhere);
    EXPECT_EQ(folders, (std::vector<std::string>{workspace, workspace + "/samples", dir.File("images")}))
        << "first the workspace, then the folder of the last file";
}

TEST_F(DemoWorkspace, ATrimChangeIsOfferedForSavingAsQmf) {
    Open();
    Choose("AC912x OTP");
    Load(workspace + "/samples/AC912x.qmf");
    ASSERT_TRUE(window->FileEditorAction()->isEnabled());

    std::vector<std::string> tabs;
    std::string trimShown;
    // First of three dialogs in a row: the editor, the message about the modified file, and the
    // chooser for saving.
    modals.Expect([&](QWidget* dialog) {
        // Closed whatever happens here, so that a failure cannot hang the test.
        const auto closeAtEnd = qScopeGuard([dialog] { dialog->close(); });
        auto* editor = dynamic_cast<CKVMemFileEditorDlg*>(dialog);
        // A failed ASSERT leaves just this handler, not the test, so the guard above is what
        // closes the editor then.
        ASSERT_NE(editor, nullptr);
        QTabBar* bar = editor->TabControl()->Bar();
        for (int i = 0; i < bar->count(); ++i) tabs.push_back(bar->tabText(i).toStdString());
        auto* trim = editor->Pages().at(0)->findChild<QLineEdit*>("VREF_TRIM");
        ASSERT_NE(trim, nullptr);
        trimShown = trim->text().toStdString();
        trim->setFocus();
        // Selecting the old text makes the typed value replace 0x40 instead of being added to it.
        trim->selectAll();
        QTest::keyClicks(trim, "0x5A");
    });
    modals.ExpectMessage();
    // The operator types a name without extension; the chooser suggested the image's own.
    std::string suggested;
    std::string suffix;
    modals.Expect([&](QWidget* dialog) {
        auto* chooser = static_cast<QFileDialog*>(dialog);
        suggested = chooser->selectedFiles().value(0).toStdString();
        suffix = chooser->defaultSuffix().toStdString();
        // The name goes in bare, and the chooser's default suffix turns "edited" into the
        // "edited.qmf" expected below.
        chooser->selectFile(QString::fromStdString(dir.File("edited")));
        static_cast<QDialog*>(chooser)->accept();
    });
    const std::string saved = dir.File("edited.qmf");
    // Sets off the whole chain; the checks below rely on all three dialogs being over when
    // trigger() returns.
    window->FileEditorAction()->trigger();

    EXPECT_EQ(suggested, workspace + "/samples/AC912x.qmf");
    EXPECT_EQ(suffix, "qmf");
    EXPECT_THAT(tabs, ElementsAre("Regulation", "Protection"));
    EXPECT_EQ(trimShown, "0x40") << "the sample's first trim byte";
    EXPECT_THAT(modals.Messages(), ElementsAre("Program file has been modified, please save file"));
    EXPECT_EQ(Status(), "Edit file successfully");
    EXPECT_EQ(Page().ProgramFileEdit()->text().toStdString(), saved);

    ProgramFile* file = nullptr;
    // Loads the saved file afresh, so the bytes checked come from disk and not from the window's
    // copy. It is an ASSERT because the reads below need a file.
    ASSERT_EQ(PF_LoadQmf(&file, saved.c_str()), 0);
    uint8_t trim[2] = {};
    // Reads the edited byte and its neighbour: 0x1F80 must hold the typed 0x5A, and 0x1F81 must
    // still hold 0x41.
    EXPECT_EQ(PF_Read(file, 0x1F80, 2, trim), 0);
    EXPECT_EQ(trim[0], 0x5A);
    EXPECT_EQ(trim[1], 0x41) << "the byte beside it is the sample's";
    // The checks since the load are EXPECTs, so the file is closed even when a byte is wrong.
    PF_Close(file);
}

}  // namespace
