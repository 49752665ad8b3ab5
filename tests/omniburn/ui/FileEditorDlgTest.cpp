// The built-in file editor through the real libPagewell.so and the test
// plug-in: filling the pages, writing back on close, Load and Save of the
// editor data file and of the plug-in's format, and pages that cannot be made.
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>

#include "omniburn/core/image/EditorDataFile.h"
#include "omniburn/ui/EditorTabControl.h"
#include "tests/omniburn/ui/FileEditorFixture.h"
#include "tests/support/CaseName.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The groups as the program file fills them: Regulation 0x10 (4), 0x40 (2); Protection 0x80 (3).
const std::vector<Bytes> kRegulation = {{0x10, 0x11, 0x12, 0x13}, {0x40, 0x41}};
// Each byte equals the low byte of its own address, so a group read from the wrong place shows up
// as wrong values and not just as a wrong length.
const std::vector<Bytes> kProtection = {{0x80, 0x81, 0x82}};

// Reads the texts in tab order, so comparing the result with ElementsAre checks the order and the
// number of tabs as well as the names.
std::vector<std::string> TabTexts(CKVMemFileEditorDlg& editor) {
    QTabBar* bar = editor.TabControl()->Bar();
    std::vector<std::string> texts;
    for (int i = 0; i < bar->count(); ++i) texts.push_back(bar->tabText(i).toStdString());
    return texts;
}

// Selecting the whole text first makes the keys replace the old value instead of adding to it. No
// Return key follows, so the tests rely on the page taking the text without one. A null edit ends
// only this helper with a failure; the calling test runs on.
void Type(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

TEST_F(FileEditorTest, PagesAreFilledFromTheProgramFile) {
    Open();
    EXPECT_EQ(editor->windowTitle(), "File Editor");
    EXPECT_THAT(TabTexts(*editor), ElementsAre("Regulation", "Protection"));
    ASSERT_EQ(editor->Pages().size(), 2u);
    // The group count is passed in because the page data is split by the count the caller gives;
    // it has to match RegGroupCount in the page's profile.
    EXPECT_EQ(Groups(0, 2), kRegulation);
    EXPECT_EQ(Groups(1, 1), kProtection);
    EXPECT_EQ(editor->Pages()[0]->findChild<QLineEdit*>("VREF")->text(), "0x10");
    EXPECT_EQ(editor->EditorResult(), 0);
    EXPECT_FALSE(PF_IsModified(file));
}

// The first block holds 0x00 to 0x11. Of the group at 0x10 only the first two bytes exist, so 0x12
// and 0x13 show as zero, and so does the whole group at 0x40. A message box here would fail the
// test in the fixture's destructor.
TEST_F(FileEditorTest, GroupOutsideEveryBlockShowsZerosWithoutAMessage) {
    ProgramImage({{0x00, 0x12}, {0x80, 0x03}});
    Open();
    EXPECT_EQ(Groups(0, 2), (std::vector<Bytes>{{0x10, 0x11, 0x00, 0x00}, {0x00, 0x00}}));
    EXPECT_EQ(Groups(1, 1), kProtection);
    // The zeros standing in for absent bytes must not count as changes, or this close would try to
    // write them.
    editor->close();
    EXPECT_FALSE(PF_IsModified(file));
}

// VREF is all of byte 0, so it becomes 0x5A. LOCK is bit 7 of byte 1, so one click turns 0x11 into
// 0x91. Bytes 2 and 3 of the group keep their values, as do the two other groups.
TEST_F(FileEditorTest, ClosingWritesTheChangedGroupAndMarksTheFile) {
    Open();
    Type(editor->Pages()[0]->findChild<QLineEdit*>("VREF"), "0x5a");
    editor->Pages()[0]->findChild<QCheckBox*>("LOCK")->click();
    EXPECT_EQ(FileBytes(0x10, 4), kRegulation[0]) << "nothing reaches the file before the close";
    editor->close();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(FileBytes(0x10, 4), (Bytes{0x5A, 0x91, 0x12, 0x13}));
    EXPECT_EQ(FileBytes(0x40, 2), kRegulation[1]);
    EXPECT_EQ(FileBytes(0x80, 3), kProtection[0]);
    EXPECT_TRUE(PF_IsModified(file));
    EXPECT_TRUE(editor->Wrote());
}

// Runs once with an unmarked file and once with a marked one, because a close without edits must
// neither set the mark nor clear it.
TEST_F(FileEditorTest, ClosingWithoutChangesLeavesTheMarkAsItWas) {
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        PF_ClearModified(file);
        if (marked) {
            // Address 0xF0 lies outside the groups of both pages, so this write sets the mark
            // without altering anything the editor shows.
            const uint8_t other = 0xEE;
            ASSERT_EQ(PF_Write(file, 0xF0, 1, &other), 0);
        }
        Open();
        editor->close();
        EXPECT_EQ(PF_IsModified(file), marked);
        EXPECT_FALSE(editor->Wrote());
        // The editor was built with the plug-in's file editor module, so it has to go before the
        // plug-in is unloaded. The next pass then loads both afresh through Open.
        editor.reset();
        plugin.Unload();
    }
}

// Escape hides the window just as a close does, but drops the edit: byte 0x81 keeps its value
// although 77 was typed over it.
TEST_F(FileEditorTest, EscapeWritesNothingBack) {
    Open();
    Type(editor->Pages()[1]->findChild<QLineEdit*>("Group0.Byte1"), "77");
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(FileBytes(0x80, 3), kProtection[0]);
    EXPECT_FALSE(PF_IsModified(file));
    EXPECT_FALSE(editor->Wrote());
}

// Both pages show the group at 0x10, and page B still holds the old 0x10 for VREF. If closing
// wrote back the groups of each page regardless of changes, B would put 0x10 over the 0x66 typed
// on A.
TEST_F(FileEditorTest, AChangeShownOnTwoPagesIsNotUndoneByTheOther) {
    Editor("[Main]\nLoadPage=2\nTitle0=A\nProfile0=Pages/Regulation.ini\nTitle1=B\nProfile1=Pages/Regulation.ini\n");
    Open();
    Type(editor->Pages()[0]->findChild<QLineEdit*>("VREF"), "0x66");
    editor->close();
    EXPECT_EQ(FileBytes(0x10, 1), Bytes{0x66});
}

// The blocks cover 0x00 to 0x11, 0x40 to 0x41 and 0x80 to 0x82. Byte 0 of the first group is at
// 0x10 and has a place in the file, while byte 3 is at 0x13 and has none, so one edit is written
// and the other is reported.
TEST_F(FileEditorTest, AChangeTheFileHasNoRoomForIsNamedOnClose) {
    ProgramImage({{0x00, 0x12}, {0x40, 0x02}, {0x80, 0x03}});
    Open();
    Type(editor->Pages()[0]->findChild<QLineEdit*>("Group0.Byte0"), "A0");
    Type(editor->Pages()[0]->findChild<QLineEdit*>("Group0.Byte3"), "B3");
    // Queued before the close because the message box comes up while close() is still running.
    modals.ExpectMessage();
    editor->close();
    ASSERT_EQ(modals.Messages().size(), 1u);
    EXPECT_THAT(modals.Messages()[0], HasSubstr("Page 1 \"Regulation\", address 0x10"));
    // Only two bytes are read back, since the file holds nothing at 0x12.
    EXPECT_EQ(FileBytes(0x10, 2), (Bytes{0xA0, 0x11})) << "the bytes the file holds are written";
    EXPECT_TRUE(PF_IsModified(file));
}

TEST_F(FileEditorTest, WithoutPagesSaveWritesTheHeaderAndItsCrc) {
    Editor("[Main]\nLoadPage=0\n");
    Open();
    EXPECT_TRUE(TabTexts(*editor).empty());
    EXPECT_TRUE(editor->Pages().empty());
    const std::string path = dir.File("empty.bin");
    Save(path);
    const std::string content = TempDir::Read(path);
    ASSERT_EQ(content.size(), 24u);
    EXPECT_TRUE(editor->Wrote()) << "a saved file is written too";
    EXPECT_EQ(Bytes(content.begin(), content.end()), EditorDataImage().Sealed());
    // The plug-in is asked first even though there are no groups. Its default answer leaves the
    // file to the editor, which then writes the 24 bytes itself.
    EXPECT_THAT(PluginCalls("SaveFile"), ElementsAre("SaveFile " + path));
    EXPECT_EQ(editor->EditorResult(), 0);

    Load(path);
    EXPECT_TRUE(modals.Messages().empty());
    EXPECT_EQ(editor->EditorResult(), 0);
    EXPECT_THAT(PluginCalls("LoadFile"), ElementsAre("LoadFile " + path));
}

// Saves distinct bytes, wipes the pages and loads the file again, so both the stored form and the
// way back into the pages are checked.
TEST_F(FileEditorTest, ASavedFileLoadsBackIntoEveryGroupOfEveryPage) {
    Open();
    SetGroup(0, 2, 0, {0xA0, 0xA1, 0xA2, 0xA3});
    SetGroup(0, 2, 1, {0xB0, 0xB1});
    SetGroup(1, 1, 0, {0xC0, 0xC1, 0xC2});
    const std::string path = dir.File("saved");
    Save(path);
    // The chooser adds the default extension.
    const std::string saved = path + ".bin";
    // Records follow page order and, within a page, group order. Building the same image by hand
    // and comparing the sealed bytes also checks that order, the addresses and the CRC.
    EditorDataImage expected;
    expected.Append(0x10, Bytes{0xA0, 0xA1, 0xA2, 0xA3}.data(), 4);
    expected.Append(0x40, Bytes{0xB0, 0xB1}.data(), 2);
    expected.Append(0x80, Bytes{0xC0, 0xC1, 0xC2}.data(), 3);
    const std::string content = TempDir::Read(saved);
    EXPECT_EQ(Bytes(content.begin(), content.end()), expected.Sealed());

    // Without these zeros the pages would still hold the saved values, and a Load that did nothing
    // would pass.
    SetGroup(0, 2, 0, {0, 0, 0, 0});
    SetGroup(0, 2, 1, {0, 0});
    SetGroup(1, 1, 0, {0, 0, 0});
    Load(saved);
    EXPECT_EQ(Groups(0, 2), (std::vector<Bytes>{{0xA0, 0xA1, 0xA2, 0xA3}, {0xB0, 0xB1}}));
    EXPECT_EQ(Groups(1, 1), (std::vector<Bytes>{{0xC0, 0xC1, 0xC2}}));
    EXPECT_EQ(editor->Pages()[0]->findChild<QLineEdit*>("VREF")->text(), "0xA0") << "the page shows what it took";
    EXPECT_EQ(editor->EditorResult(), 0);
    EXPECT_TRUE(modals.Messages().empty());
    EXPECT_EQ(FileBytes(0x10, 4), kRegulation[0]) << "the program file changes only on close";
}

struct ChangedByteCase {
    const char* what;
    int offset;  // from the start, or from the end when negative
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then print the case's name instead of the raw bytes of the struct.
void PrintTo(const ChangedByteCase& c, std::ostream* out) { *out << c.what; }

// The fixture itself takes no parameter; the second base adds GetParam() for the cases below.
class EditorInvalidFile : public FileEditorTest, public ::testing::WithParamInterface<ChangedByteCase> {};

TEST_P(EditorInvalidFile, OneChangedByteIsRefusedAndChangesNoPage) {
    Open();
    const std::string path = dir.File("trim.bin");
    SetGroup(1, 1, 0, {0xC0, 0xC1, 0xC2});
    Save(path);
    std::string content = TempDir::Read(path);
    const int offset = GetParam().offset;
    // A negative offset counts back from the end: -1 added to the size gives the last byte,
    // through unsigned wrap-around. The XOR flips one bit, so the byte is certain to differ from
    // what was saved.
    content[offset >= 0 ? size_t(offset) : content.size() + offset] ^= 0x20;
    dir.Write("trim.bin", content);
    // The page now differs from the saved file, so a Load that filled groups before checking the
    // whole file would show up as 0xC0 bytes.
    SetGroup(1, 1, 0, {0x01, 0x02, 0x03});

    Load(path, 1);
    EXPECT_THAT(modals.Messages(), ElementsAre("This file is invalid"));
    EXPECT_EQ(Groups(0, 2), kRegulation);
    EXPECT_EQ(Groups(1, 1), (std::vector<Bytes>{{0x01, 0x02, 0x03}}));
    // An invalid file is reported by its message alone; the result code stays 0.
    EXPECT_EQ(editor->EditorResult(), 0);
}

// The offsets step through the file from the front to the back. The CRC takes the last four bytes,
// which puts the last data byte at -5.
INSTANTIATE_TEST_SUITE_P(Bytes, EditorInvalidFile, ::testing::Values(
    ChangedByteCase{"marker", 3},
    ChangedByteCase{"header length", 16},
    ChangedByteCase{"header value", 19},
    ChangedByteCase{"record address", 21},
    ChangedByteCase{"record length", 24},
    ChangedByteCase{"record data", 29},
    ChangedByteCase{"last data byte", -5},
    ChangedByteCase{"crc", -1}),
    CaseName());

// The record for 0x10 carries three bytes but its group has four, so it is treated as absent and
// the group keeps its old bytes. The records for 0x40 and 0x80 match their groups in length and
// are still taken.
TEST_F(FileEditorTest, ARecordOfAnotherLengthDoesNotFillItsGroup) {
    Open();
    EditorDataImage image;
    image.Append(0x10, Bytes{0xA0, 0xA1, 0xA2}.data(), 3);
    image.Append(0x40, Bytes{0xB0, 0xB1}.data(), 2);
    image.Append(0x80, Bytes{0xC0, 0xC1, 0xC2}.data(), 3);
    const Bytes sealed = image.Sealed();
    const std::string path = dir.Write("short.bin", std::string(sealed.begin(), sealed.end()));

    Load(path, 1);
    EXPECT_THAT(modals.Messages(), ElementsAre("Page 1 \"Regulation\", address 0x10: Can not find the data in the file"));
    EXPECT_EQ(modals.Icons().at(0), QMessageBox::Information);
    EXPECT_EQ(Groups(0, 2), (std::vector<Bytes>{kRegulation[0], {0xB0, 0xB1}}));
    EXPECT_EQ(Groups(1, 1), (std::vector<Bytes>{{0xC0, 0xC1, 0xC2}}));
    EXPECT_EQ(editor->EditorResult(), 0);
}

TEST_F(FileEditorTest, AFileThatCannotBeReadFillsNothing) {
    Open();
    const std::string path = dir.Write("gone.bin", "OMNB EDITOR");
    // The file goes between the chooser and the read.
    modals.Expect([path](QWidget* dialog) {
        // Answers the chooser by hand instead of through Load(), because the file must exist while
        // the chooser accepts it and be gone before the editor opens it.
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        chooser->selectFile(QString::fromStdString(path));
        // QFileDialog declares accept() as protected, while it is public in QDialog. Calling it
        // through the base still runs the chooser's own override.
        static_cast<QDialog*>(chooser)->accept();
        std::filesystem::remove(path);
    });
    modals.ExpectMessage();
    QTest::mouseClick(editor->LoadButton(), Qt::LeftButton);
    EXPECT_THAT(modals.Messages(), ElementsAre(path + ": No such file or directory"));
    EXPECT_EQ(editor->EditorResult(), KV_PF_LOAD_FAILED);
    EXPECT_EQ(Groups(0, 2), kRegulation);
    EXPECT_EQ(Groups(1, 1), kProtection);
}

// A failed Load first leaves a result code other than 0. Cancelling must then keep that code, and
// must not show its message a second time.
TEST_F(FileEditorTest, CancelledChoosersChangeNothingAndSayNothing) {
    Open("LoadFile=-70\n");
    const std::string path = dir.Write("any.bin", "x");
    Load(path, 1);
    ASSERT_EQ(editor->EditorResult(), KV_MP_FILE_FORMAT_NOT_SUPPORT);
    EXPECT_THAT(modals.Messages(), ElementsAre("Load failed (KV_MP_FILE_FORMAT_NOT_SUPPORT)"));
    modals.ExpectCancel();
    QTest::mouseClick(editor->LoadButton(), Qt::LeftButton);
    EXPECT_EQ(modals.Messages().size(), 1u) << "the earlier failure is not shown again";
    EXPECT_EQ(editor->EditorResult(), KV_MP_FILE_FORMAT_NOT_SUPPORT);
    modals.ExpectCancel();
    QTest::mouseClick(editor->SaveButton(), Qt::LeftButton);
    EXPECT_EQ(modals.Messages().size(), 1u);
    // The plug-in's SaveFile is called only after a path has been chosen, so a cancelled chooser
    // leaves no such call in the log.
    EXPECT_TRUE(PluginCalls("SaveFile").empty());
}

// What the plug-in answers for the four operations it may take over.
TEST_F(FileEditorTest, PlugInThatTakesTheFileGivesEveryGroup) {
    Open("LoadFile=0\nReadData=0\n");
    // Zeroing these groups proves that they are filled again. The group at 0x40 is left alone, so
    // for it the call log is the evidence.
    SetGroup(0, 2, 0, {0, 0, 0, 0});
    SetGroup(1, 1, 0, {0, 0, 0});
    // The file is empty, so the bytes that appear in the pages can only have come from ReadData.
    const std::string path = dir.Write("plugin.format", "");
    Load(path);
    EXPECT_THAT(PluginCalls("ReadData"), ElementsAre("ReadData start=0x10 length=4", "ReadData start=0x40 length=2",
                                                     "ReadData start=0x80 length=3"));
    // The test plug-in's bytes are the low bytes of their addresses.
    EXPECT_EQ(Groups(0, 2), kRegulation);
    EXPECT_EQ(Groups(1, 1), kProtection);
    EXPECT_EQ(editor->EditorResult(), 0);
}

// The answers are used one per call: 0 for 0x10, -25 for 0x40 and 0 for 0x80. The group at 0x40
// therefore stays zero, the second page is still filled, and the later success does not replace
// -25 as the result.
TEST_F(FileEditorTest, AFailedReadDataLeavesTheRestOfItsPageAndStaysTheResult) {
    Open("LoadFile=0\nReadData=0,-25,0\n");
    SetGroup(0, 2, 0, {0, 0, 0, 0});
    SetGroup(0, 2, 1, {0, 0});
    SetGroup(1, 1, 0, {0, 0, 0});
    Load(dir.Write("plugin.format", ""), 1);
    EXPECT_THAT(modals.Messages(), ElementsAre("Load failed (KV_BB_READ_FAILED)"));
    EXPECT_EQ(Groups(0, 2), (std::vector<Bytes>{kRegulation[0], {0, 0}}));
    EXPECT_EQ(Groups(1, 1), kProtection) << "the next page is still read";
    EXPECT_EQ(editor->EditorResult(), -25);
}

// With 0 for each WriteData and for SaveFile, nothing is left for the editor to store. The chooser
// still comes, since the plug-in needs a path for its own format.
TEST_F(FileEditorTest, PlugInThatTakesEveryGroupAndTheFileLeavesNoFileOfTheEditor) {
    Open("WriteData=0\nSaveFile=0\n");
    const std::string path = dir.File("plugin.format");
    Save(path);
    EXPECT_THAT(PluginCalls("WriteData"),
                ElementsAre("WriteData start=0x10 length=4 data=10111213", "WriteData start=0x40 length=2 data=4041",
                            "WriteData start=0x80 length=3 data=808182"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(editor->EditorResult(), 0);
}

// The plug-in takes the group at 0x10; -9 means it leaves a group to the editor. Only two answers
// are given for three groups, and the last one holds for 0x80 too, so the file has records for
// 0x40 and 0x80.
TEST_F(FileEditorTest, GroupsThePlugInLeavesMakeAFileThatLoadsBack) {
    Open("WriteData=0,-9\n");
    const std::string path = dir.File("rest.bin");
    Save(path);
    EditorDataImage expected;
    expected.Append(0x40, kRegulation[1].data(), 2);
    expected.Append(0x80, kProtection[0].data(), 3);
    const std::string content = TempDir::Read(path);
    EXPECT_EQ(Bytes(content.begin(), content.end()), expected.Sealed()) << "no zero tail for the group the plug-in took";

    SetGroup(0, 2, 1, {0, 0});
    Load(path, 1);
    EXPECT_THAT(modals.Messages(), ElementsAre("Page 1 \"Regulation\", address 0x10: Can not find the data in the file"));
    // The group at 0x40 is restored from the file. The one at 0x10 has no record, so it simply
    // keeps the bytes it already had.
    EXPECT_EQ(Groups(0, 2), kRegulation);
}

// The answers are lines for the plug-in's section of the product file, and the result is the code
// the editor must keep after the message.
struct SaveFailureCase {
    const char* what;
    const char* answers;
    bool chooser;      // whether the save chooser comes
    int result;
};
void PrintTo(const SaveFailureCase& c, std::ostream* out) { *out << c.what; }

class EditorSaveFailure : public FileEditorTest, public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(EditorSaveFailure, SaysSaveFailedAndKeepsTheCode) {
    const SaveFailureCase& c = GetParam();
    Open(c.answers);
    const std::string path = dir.File("failed.bin");
    // The fixture's destructor fails a test whose expected dialog did not come, so the chooser is
    // queued only for the case that reaches it.
    if (c.chooser) modals.ExpectFile(path);
    modals.ExpectMessage();
    QTest::mouseClick(editor->SaveButton(), Qt::LeftButton);
    EXPECT_THAT(modals.Messages(), ElementsAre("Save failed"));
    EXPECT_EQ(editor->EditorResult(), c.result);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// In the first case -9 passes the first group on and -24 is a real failure, which stops the save
// before a path is asked for. In the second the groups go through and SaveFile fails after the
// chooser.
INSTANTIATE_TEST_SUITE_P(Answers, EditorSaveFailure, ::testing::Values(
    SaveFailureCase{"WriteData fails on the second group", "WriteData=-9,-24\n", false, -24},
    SaveFailureCase{"SaveFile fails", "SaveFile=-70\n", true, -70}),
    CaseName());

TEST_F(FileEditorTest, AFileErrorOnSaveIsNamedThenSaveFailed) {
    Open();
    const std::string path = dir.File("no/such/folder/trim.bin");
    modals.ExpectFile(path);
    // Two boxes are expected, in this order: the one naming the file error, then the general one.
    modals.ExpectMessage();
    modals.ExpectMessage();
    QTest::mouseClick(editor->SaveButton(), Qt::LeftButton);
    // The chooser may root a path whose folders do not exist elsewhere; the message names it all the same.
    EXPECT_THAT(modals.Messages(), ElementsAre(HasSubstr("no/such/folder/trim.bin: No such file or directory"), "Save failed"));
    EXPECT_EQ(editor->EditorResult(), KV_BB_NOT_IMPLEMENTED);
}

struct DroppedCase {
    const char* what;
    const char* library;  // the second page's library; empty: Pagewell
    const char* profile;  // the second page's profile
    const char* reason;
};
void PrintTo(const DroppedCase& c, std::ostream* out) { *out << c.what; }

class EditorDroppedPage : public FileEditorTest, public ::testing::WithParamInterface<DroppedCase> {};

// The broken page sits between two good ones, so the page after it moves from index 2 to index 1.
// Its tab, its groups and its write-back on close must all follow that move.
TEST_P(EditorDroppedPage, TakesNoTabAndTheOtherPagesLineUp) {
    const DroppedCase& c = GetParam();
    dir.Write("workspace/Pages/Broken.ini", c.profile);
    Editor("[Main]\nLoadPage=3\nTitle0=Regulation\nProfile0=Pages/Regulation.ini\nTitle1=Broken\n"
           "Profile1=Pages/Broken.ini\nTitle2=Protection\nProfile2=Pages/Protection.ini\n");
    std::map<int, std::string> libraries;
    // Library keys count pages from 0, so 1 is the page that the message calls Page 2. An empty
    // string adds no entry, and the page then uses the real library.
    if (*c.library) libraries[1] = c.library;
    modals.ExpectMessage();
    Open("", libraries);
    ASSERT_EQ(modals.Messages().size(), 1u);
    EXPECT_THAT(modals.Messages()[0], HasSubstr("Page 2 \"Broken\": "));
    EXPECT_THAT(modals.Messages()[0], HasSubstr(c.reason));
    EXPECT_EQ(modals.Icons().at(0), QMessageBox::Warning);
    EXPECT_THAT(TabTexts(*editor), ElementsAre("Regulation", "Protection"));
    ASSERT_EQ(editor->Pages().size(), 2u);
    // The protection page keeps its own single group, not the dropped page's two.
    EXPECT_EQ(Groups(0, 2), kRegulation);
    EXPECT_EQ(Groups(1, 1), kProtection);
    // OVP is a decimal field over all of byte 0, so 7 is written as 0x07 at 0x80. If the pages and
    // their groups were out of step, the byte would land elsewhere.
    Type(editor->Pages()[1]->findChild<QLineEdit*>("OVP"), "7");
    editor->close();
    EXPECT_EQ(FileBytes(0x80, 3), (Bytes{0x07, 0x81, 0x82}));
    EXPECT_EQ(FileBytes(0x10, 4), kRegulation[0]);
}

// The first two cases use a valid group count, so only the library can be at fault. The third uses
// the real library with a count of 256, for which CreatePage makes no page.
INSTANTIATE_TEST_SUITE_P(Reasons, EditorDroppedPage, ::testing::Values(
    DroppedCase{"library without the exports", kNoPageLibrary.c_str(),
                "[Main]\nRegGroupCount=2\n", "has no export \"CreatePage\""},
    DroppedCase{"library missing", "/nonexistent/libPagewell.so", "[Main]\nRegGroupCount=2\n",
                "the page library cannot be loaded"},
    DroppedCase{"CreatePage makes no page", "", "[Main]\nRegGroupCount=256\n",
                "the page library made no page from "}),
    CaseName());

TEST_F(FileEditorTest, TheLargestPageSetsTheDisplayAreaWithTheButtonsBelow) {
    Open();
    const std::vector<QWidget*> pages = editor->Pages();
    CKVEditorTabControl* tab = editor->TabControl();
    const KVInsets insets = tab->DisplayInsets();
    // Pages are nested inside the scrolling area, so their positions are mapped to the editor's
    // coordinates before they are compared with the tab control's.
    const QRect area(pages[0]->mapTo(editor.get(), QPoint(0, 0)), pages[0]->size());
    EXPECT_EQ(QRect(pages[1]->mapTo(editor.get(), QPoint(0, 0)), pages[1]->size()), area);
    EXPECT_EQ(area.topLeft(), tab->geometry().topLeft() + QPoint(insets.left, insets.top));
    EXPECT_EQ(editor->PageArea()->geometry(), area) << "on a roomy screen the area is the largest page, no scrolling";
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge. Below
    // the tab control a strip of 60 pixels remains for the buttons.
    EXPECT_EQ(tab->geometry().bottom() + 1 + 60, editor->height());
    EXPECT_EQ(tab->width(), editor->width());
    QPushButton* load = editor->LoadButton();
    QPushButton* save = editor->SaveButton();
    // For a tab control 400 wide, Load is 95 wide and starts at 205, so its right edge is at 300
    // and Save starts at 305.
    EXPECT_EQ(load->width(), tab->width() / 4 - 5);
    EXPECT_EQ(load->x(), tab->width() / 2 + 5);
    EXPECT_EQ(load->y(), tab->geometry().bottom() + 1 + 5);
    EXPECT_EQ(save->x(), load->geometry().right() + 1 + 5);
    EXPECT_EQ(save->y(), load->y());

    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[1]->isVisible());
    // Changing the tab on the bar is enough to swap the visible page and to update CurrentPage().
    tab->Bar()->setCurrentIndex(1);
    EXPECT_FALSE(pages[0]->isVisible());
    EXPECT_TRUE(pages[1]->isVisible());
    EXPECT_EQ(editor->CurrentPage(), 1);
}

TEST_F(FileEditorTest, PagesGetTheEditorsHostAnswers) {
    Open();
    // The calls go through the interface, which is how a page reaches its host.
    CKVGCUInterface& host = *editor;
    EXPECT_EQ(host.GetHostWindow(), editor.get());
    EXPECT_EQ(editor->Pages()[0]->window(), editor.get()) << "inside the editor's scrolling page area";
    // Starts at 0 so that the 1 checked below must have been written by HostHook3, whose own
    // return value is 0.
    int32_t answer = 0;
    EXPECT_EQ(host.HostHook3(&answer), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(host.HostHook4(), 1);
    EXPECT_EQ(host.HostHook1(7), 0);
    EXPECT_EQ(host.HostHook2(7), 0);
    EXPECT_EQ(host.HostHook5(7), 0);
}

}  // namespace
