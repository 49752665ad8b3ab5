// The Properties dialog's workspace list in the per-user settings, its
// buttons and keys, and the workspace the window starts on.
#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>

#include <filesystem>

#include "omniburn/core/catalogue/Workspace.h"
#include "shared/common/PrivateProfile.h"
#include "omniburn/ui/PropertiesDlg.h"
#include "omniburn/ui/WorkspaceList.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::ElementsAre;

// Reads and writes the settings through QSettings objects of its own, so a test compares what was
// really stored with what the dialog shows.
class Properties : public UiTest {
protected:
    // Stores these values as Workspace1, Workspace2, ... (empty ones too).
    void Store(const std::vector<std::string>& values) {
        QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
        // The keys count from 1 while the vector counts from 0, so values[0] becomes Workspace1.
        // The settings object ends with the function, and QSettings writes out pending changes
        // when it is destroyed, so a dialog made afterwards finds them.
        for (size_t i = 0; i < values.size(); ++i)
            settings.setValue(QStringLiteral("Properties/Workspace%1").arg(i + 1), QString::fromStdString(values[i]));
    }
    // Workspace1 ... Workspace6 as stored, "-" for a missing one.
    std::vector<std::string> Stored() {
        QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
        std::vector<std::string> values;
        // Reads one key more than the five the list may keep, so that a sixth entry written by
        // mistake would show up in the comparison.
        for (int i = 1; i <= 6; ++i) {
            // An invalid QVariant means that the key does not exist. A key stored with an empty
            // value is valid and comes back as "", which lets the tests tell an empty entry from a
            // missing one.
            const QVariant value = settings.value(QStringLiteral("Properties/Workspace%1").arg(i));
            values.push_back(value.isValid() ? value.toString().toStdString() : "-");
        }
        return values;
    }
    static std::vector<std::string> Items(const CKVPropertiesDlg& dialog) {
        QComboBox* combo = dialog.WorkspaceCombo();
        return Texts(combo->count(), [combo](int i) { return combo->itemText(i); });
    }
    // OK with this text in the combo's edit, answering the restart notice.
    void Ok(CKVPropertiesDlg& dialog, const std::string& text) {
        dialog.WorkspaceCombo()->setEditText(QString::fromStdString(text));
        // Must come before the click, because the notice appears while the click is still being
        // handled.
        modals.ExpectMessage();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_THAT(modals.Messages(), ::testing::Contains("The change weill become effective after restarting the program"));
    }
};

TEST_F(Properties, WithNothingStoredTheListIsEmptyAndOkStoresTheTypedFolder) {
    CKVPropertiesDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Properties");
    EXPECT_EQ(dialog.WorkspaceCombo()->count(), 0);
    EXPECT_TRUE(dialog.WorkspaceCombo()->isEditable());
    Ok(dialog, "/srv/bench/ws");
    EXPECT_THAT(Stored(), ElementsAre("/srv/bench/ws", "-", "-", "-", "-", "-"));
}

TEST_F(Properties, AnEntryChosenAgainMovesToTheTopWithoutADuplicate) {
    Store({"/a", "/b", "/c"});
    CKVPropertiesDlg dialog;
    EXPECT_THAT(Items(dialog), ElementsAre("/a", "/b", "/c"));
    EXPECT_EQ(dialog.CurrentPath(), "/a");
    // The text matches the third row, so that row moves up and the other two keep their order: /a,
    // /b, /c becomes /c, /a, /b.
    Ok(dialog, "/c");
    EXPECT_THAT(Items(dialog), ElementsAre("/c", "/a", "/b"));
    EXPECT_THAT(Stored(), ElementsAre("/c", "/a", "/b", "-", "-", "-"));
}

TEST_F(Properties, FolderNamesOfAnotherLetterCaseAreOtherFolders) {
    Store({"/data/Work"});
    CKVPropertiesDlg dialog;
    Ok(dialog, "/data/work");
    // Entries are compared with regard to letter case. If case were ignored, the old entry would
    // be taken for a duplicate and only one of the two would remain.
    EXPECT_THAT(Stored(), ElementsAre("/data/work", "/data/Work", "-", "-", "-", "-"));
}

TEST_F(Properties, TheListNeverGrowsBeyondFiveStoredEntries) {
    Store({"/1", "/2", "/3", "/4", "/5"});
    CKVPropertiesDlg dialog;
    Ok(dialog, "/6");
    // The limit applies to what is stored, not to the combo: after OK the combo holds six rows,
    // while /5, the oldest, is no longer written.
    EXPECT_EQ(dialog.WorkspaceCombo()->count(), 6);
    EXPECT_THAT(Stored(), ElementsAre("/6", "/1", "/2", "/3", "/4", "-"));
}

TEST_F(Properties, AnEmptyWorkspace2HidesTheEntriesAfterIt) {
    Store({"/first", "", "/third"});
    CKVPropertiesDlg dialog;
    // Loading stops at the first empty value, so /third stays out of the list although it is
    // stored.
    EXPECT_THAT(Items(dialog), ElementsAre("/first"));
}

TEST_F(Properties, OkWithAnEmptyTextHidesTheWholeListNextTime) {
    Store({"/a", "/b"});
    {
        // The inner block destroys this dialog before the next one is made, so the second one
        // builds its list from the settings alone.
        CKVPropertiesDlg dialog;
        Ok(dialog, "");
    }
    // An empty text goes to the top like any other and pushes the old entries down. They remain
    // stored as Workspace2 and Workspace3, but the next load meets the empty Workspace1 first and
    // stops there.
    EXPECT_THAT(Stored(), ElementsAre("", "/a", "/b", "-", "-", "-"));
    CKVPropertiesDlg again;
    EXPECT_EQ(again.WorkspaceCombo()->count(), 0);
}

TEST_F(Properties, TheCloseBoxSavesTheListCancelDoesNot) {
    Store({"/a"});
    {
        CKVPropertiesDlg dialog;
        dialog.show();
        // Adding a row directly leaves the edit text alone, so the outcome depends only on whether
        // the rows are saved.
        dialog.WorkspaceCombo()->addItem("/typed");  // the list as the dialog holds it
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_THAT(Stored(), ElementsAre("/a", "-", "-", "-", "-", "-"));
    {
        CKVPropertiesDlg dialog;
        dialog.show();
        dialog.WorkspaceCombo()->addItem("/typed");
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
    }
    // Closing writes the rows in their order. The added row comes second, and nothing is moved to
    // the top as OK would do.
    EXPECT_THAT(Stored(), ElementsAre("/a", "/typed", "-", "-", "-", "-"));
}

TEST_F(Properties, NeitherEscapeNorEnterClosesIt) {
    Store({"/a"});
    CKVPropertiesDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The keys go to the dialog itself and to the combo, since either could handle them: a plain
    // QDialog rejects on Escape, and Enter can press a default button.
    for (QWidget* target : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(dialog.WorkspaceCombo())}) {
        target->setFocus();
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(target, key);
    }
    dialog.OkButton()->setFocus();
    // Only Escape is tried on the OK button, because Enter there does press it, as the next test
    // shows.
    QTest::keyClick(dialog.OkButton(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.WorkspaceCombo()->count(), 1) << "Enter in the edit adds nothing";
    // OK and the close box both save the list, so an unchanged store also shows that neither path
    // ran.
    EXPECT_THAT(Stored(), ElementsAre("/a", "-", "-", "-", "-", "-"));
}

TEST_F(Properties, EnterPressesTheButtonThatHasTheFocus) {
    Store({"/a"});
    CKVPropertiesDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.WorkspaceCombo()->setEditText(QStringLiteral("/b"));
    dialog.OkButton()->setFocus();
    modals.ExpectMessage();
    // Return on the focused button takes the same path as a click: the notice appears, /b goes to
    // the top and /a moves to second place.
    QTest::keyClick(dialog.OkButton(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_THAT(Stored(), ElementsAre("/b", "/a", "-", "-", "-", "-"));
}

TEST_F(Properties, ShowsTheWorkspaceInUseAndOpensNoEmptyPath) {
    {
        // The second argument is the folder in use. It feeds the label, and the combo too as long
        // as no list is stored.
        CKVPropertiesDlg dialog(nullptr, QStringLiteral("/opt/omniburn/workspace"));
        EXPECT_EQ(dialog.InUseLabel()->text(), "In use: /opt/omniburn/workspace");
        EXPECT_EQ(dialog.WorkspaceCombo()->currentText(), "/opt/omniburn/workspace")
            << "with nothing remembered, the list starts from the folder in use";
        EXPECT_TRUE(dialog.OpenDirectoryButton()->isEnabled());
        // The button follows the edit text as it changes; neither OK nor a chosen row is needed to
        // disable it.
        dialog.WorkspaceCombo()->setEditText(QString());
        EXPECT_FALSE(dialog.OpenDirectoryButton()->isEnabled()) << "no folder, nothing to open";
    }
    Store({"/a"});
    CKVPropertiesDlg dialog(nullptr, QStringLiteral("/opt/omniburn/workspace"));
    EXPECT_EQ(dialog.WorkspaceCombo()->currentText(), "/a") << "a remembered list comes first";
}

// Receives the folders the dialog hands to the file manager.
class FolderOpener : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> opened;
public slots:
    // Has to be a slot of a Q_OBJECT class, because QDesktopServices calls its handler by name
    // through the meta-object. toLocalFile turns the file URL back into a plain path that can be
    // compared with the folder.
    void Open(const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); }
};

TEST_F(Properties, BrowseTakesTheChosenFolderAndOpenDirectoryShowsIt) {
    const std::string folder = dir.File("chosen");
    std::filesystem::create_directories(folder);
    FolderOpener opener;
    // From here on file URLs go to the opener instead of the desktop. The registration holds for
    // the whole process, which is why the test removes it at its end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
    CKVPropertiesDlg dialog;
    std::string title;
    // Runs while the click on Browse is still in progress, so the title is kept in a local
    // variable and checked after the click returns.
    modals.Expect([&](QWidget* browser) {
        title = browser->windowTitle().toStdString();
        auto* chooser = static_cast<QFileDialog*>(browser);
        chooser->setDirectory(QString::fromStdString(folder));
        chooser->selectFile(QString::fromStdString(folder));
        // QFileDialog declares accept() protected, while it is public in QDialog. The cast makes
        // the call possible, and since the method is virtual the file dialog's own version still
        // runs.
        static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
    EXPECT_EQ(title, "Select Workspabe Directory");
    EXPECT_EQ(dialog.CurrentPath().toStdString(), folder);
    EXPECT_EQ(dialog.WorkspaceCombo()->currentText().toStdString(), folder);

    QTest::mouseClick(dialog.OpenDirectoryButton(), Qt::LeftButton);
    EXPECT_THAT(opener.opened, ElementsAre(folder));

    // dir.File only names a path and creates nothing, so this folder does not exist. The click
    // brings up a message, and the opener's list keeps its single entry from before.
    dialog.WorkspaceCombo()->setEditText(QString::fromStdString(dir.File("missing")));
    modals.ExpectMessage();
    QTest::mouseClick(dialog.OpenDirectoryButton(), Qt::LeftButton);
    EXPECT_THAT(opener.opened, ElementsAre(folder)) << "a folder that does not exist is not handed on";
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

struct StartupCase {
    const char* what;
    bool storeFolder;     // Workspace1 names the test's folder
    bool folderExists;
    bool expectStored;    // the window starts on it rather than beside the executable
};

class StartupWorkspace : public UiTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupWorkspace, IsWorkspace1OnlyWhenItsFolderExists) {
    const std::string folder = dir.File("bench-workspace");
    if (GetParam().folderExists) std::filesystem::create_directories(folder);
    if (GetParam().storeFolder) {
        QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
        // Stored with a trailing slash but expected without one, so the case that starts on the
        // stored folder also checks that the slash is dropped.
        settings.setValue(QStringLiteral("Properties/Workspace1"), QString::fromStdString(folder + "/"));
    }
    const std::wstring expected = GetParam().expectStored ? KVToWide(folder) : KVDefaultWorkspaceFolder();
    EXPECT_EQ(KVStartupWorkspaceFolder(KVPropertiesFile()), expected);
}

TEST_F(Properties, TheListAsQtWritesItReadsBackThroughTheIniEngine) {
    // Names that make Qt quote or escape the value: a comma, a quote, a
    // backslash, a leading '@', letters beyond ASCII.
    const std::string folder = dir.File("bench, \"line 2\" \\ @ Prüfstand");
    std::filesystem::create_directories(folder);
    // The second value replaces the leading slash with '@', so "/tmp/x" would become "@tmp/x".
    // This puts the '@' first, the one place where Qt escapes it.
    for (const std::string& stored : {folder, std::string("@") + folder.substr(1)}) {
        {
            // Lives in a block of its own so that its destructor has written the file before
            // CPrivateProfile reads it.
            QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
            settings.setValue(QStringLiteral("Properties/Workspace1"), QString::fromStdString(stored));
        }
        CPrivateProfile file;
        file.SetFileName(KVPropertiesFile().c_str(), 0);
        EXPECT_EQ(KVToNarrow(KVSettingsText(file.GetString(L"Properties", L"Workspace1", L""))), stored)
            << TempDir::Read(KVToNarrow(KVPropertiesFile()));
    }
    // The loop ends with the '@' value stored. It names no existing folder, so the start falls
    // back to the default.
    EXPECT_EQ(KVStartupWorkspaceFolder(KVPropertiesFile()), KVDefaultWorkspaceFolder()) << "'@...' is no folder";
    // The temporary QSettings is destroyed at the end of this statement, so the value is on disk
    // before the next check reads it.
    QSettings(QStringLiteral("Korvane"), QStringLiteral("Omniburn")).setValue(QStringLiteral("Properties/Workspace1"),
                                                                             QString::fromStdString(folder));
    EXPECT_EQ(KVStartupWorkspaceFolder(KVPropertiesFile()), KVToWide(folder));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupWorkspace,
                         ::testing::Values(StartupCase{"nothing stored", false, false, false},
                                           StartupCase{"stored and there", true, true, true},
                                           StartupCase{"stored but missing", true, false, false}),
                         CaseName());

}  // namespace

#include "PropertiesDlgTest.moc"
