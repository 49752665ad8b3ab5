// Load file, and Edit file with its save offer.
#include <filesystem>

#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Loads image files into the host, edits them through the plug-in and the view's editor hook, and
// saves the result as .qmf. The host holds one program file with its path and a modified mark;
// loading sets them, an edit that writes sets the mark, and a successful save loads the new file
// in place of the edited one. A failed or declined save leaves the edited image in memory. The
// image also belongs to a product, and changing to another product closes it.
struct LoadCase {
    const char* what;
    std::string name;
    std::string content;
    std::string status;
    std::string message;  // of a failed load
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.what; }

class HostLoadFile : public HostTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HostLoadFile, ReportsByTheFilesCode) {
    const LoadCase& c = GetParam();
    Product("P", "Capabilities=0x3F\n");
    StartWith("P");
    const std::string path = dir.Write(c.name, c.content);
    view.Clear();
    Load(path);
    // The expected status decides the rest: a failed load must leave no file, no path and no
    // Program button behind.
    const bool loads = c.status == "Load file successfully";
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(view.LastStatus().colour, loads ? KV_STATUS_BLACK : KV_STATUS_RED);
    EXPECT_EQ(view.MessageTexts(), loads ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    EXPECT_EQ(host->FileLoaded(), loads);
    EXPECT_EQ(host->GetProgramFile() != nullptr, loads);
    EXPECT_EQ(view.FilePath(), loads ? path : "");
    EXPECT_EQ(view.Controls().back().program, loads);
}

// The bad inputs differ from good ones in a single point. In the checksum case BF stands where BE
// would be right, as 01 + 41 + BE is 0x100; the type 05 record has a correct checksum, so its type
// is what is refused. A name without extension gives KV_PF_LOAD_FAILED, an unknown extension
// KV_PF_INVALID_HANDLE.
INSTANTIATE_TEST_SUITE_P(Cases, HostLoadFile, ::testing::Values(
    LoadCase{"raw image", "image.bin", "abcd", "Load file successfully", ""},
    LoadCase{"Intel HEX", "image.hex", ":0100000041BE\n:00000001FF\n", "Load file successfully", ""},
    LoadCase{"the extension test is case-sensitive", "FIRMWARE.QMF", "QMF", "Load file failed (KV_PF_INVALID_HANDLE)",
             "Load file failed"},
    LoadCase{"other extensions load nothing", "notes.txt", "abcd", "Load file failed (KV_PF_INVALID_HANDLE)",
             "Load file failed"},
    LoadCase{"no extension", "image", "abcd", "Load file failed (KV_PF_LOAD_FAILED)", "Load file failed"},
    LoadCase{"a bad HEX checksum", "bad.hex", ":0100000041BF\n", "Load file failed (KV_PF_INVALID_FILE)",
             "Load file failed\nline 1: the checksum does not match"},
    LoadCase{"a HEX record type it does not know", "bad.hex", ":00000005FB\n",
             "Load file failed (KV_PF_FILE_FORMAT_NOT_SUPPORT)",
             "Load file failed\nline 1: record type 05 is not supported (only 00, 01 and 04)"},
    LoadCase{"a HEX file cut short", "cut.hex", ":0100000041BE\n:0100010042BC\n", "Load file failed (KV_PF_INVALID_FILE)",
             "Load file failed\nthe file ends after line 2 without an end record (:00000001FF); it may be cut short"},
    LoadCase{"a damaged qmf file", "bad.qmf", "QMX", "Load file failed (KV_PF_INVALID_FILE)",
             "Load file failed\nthe file is shorter than a .qmf header (528 bytes)"}), CaseName());

TEST_F(HostTest, CloseFileEmptiesTheFileAsACancelledLoad) {
    Product("P", "Capabilities=0x3F\n");
    StartWith("P");
    Load(Bin("image.bin", 4));
    // Shows that Program was on before the close, so that its being off afterwards proves
    // something.
    ASSERT_TRUE(view.Controls().back().program);
    view.Clear();
    ASSERT_TRUE(host->CloseFile());
    EXPECT_FALSE(host->FileLoaded());
    EXPECT_EQ(host->GetProgramFile(), nullptr);
    EXPECT_EQ(view.FilePath(), "");
    EXPECT_EQ(view.LastStatus().text, "");
    EXPECT_EQ(view.LastStatus().colour, KV_STATUS_BLACK);
    EXPECT_FALSE(view.Controls().back().program);
    EXPECT_FALSE(view.Controls().back().verify);
    EXPECT_FALSE(view.Controls().back().fileEditor);
    EXPECT_TRUE(view.Messages().empty());
    EXPECT_EQ(host->LastResult(), 0);
}

TEST_F(HostTest, PluginsSeeTheLoadedFile) {
    Product("P");
    StartWith("P", "[Main]\nCheckID=0\n");
    Load(Qmf("image.qmf", {{0x10, 8}}, "", {}));
    ProgramFile* file = host->GetProgramFile();
    ASSERT_NE(file, nullptr);
    uint8_t byte = 0;
    // PF_Read takes a chip address, not an offset into the file: 0x11 is the second byte of the
    // block that starts at 0x10.
    EXPECT_EQ(PF_Read(file, 0x11, 1, &byte), 0);
    EXPECT_EQ(byte, 0x11);
    EXPECT_EQ(host->ProgramFilePath(), KVToWide(dir.File("image.qmf")));
}

// A file editor that changes one byte of the file, as the built-in editor would.
int ChangeOneByte(const FileEditorRequest& request) {
    // Must differ from the byte at address 0, which is 0x00 in the images made by Bin, so that
    // later reads can tell the edited image from its source.
    const uint8_t value = 0xEE;
    return PF_Write(request.file, 0, 1, &value);
}

TEST_F(HostTest, EditRunsTheBuiltInEditorAndOffersToSave) {
    Product("P", kEditorPage);
    StartWith("P");
    const std::string source = Bin("image.bin", 4);
    Load(source);
    const std::string saved = dir.File("edited.qmf");
    FileEditorRequest seen{};
    // Keeps a copy of the request, because what the host passed to the editor is checked after
    // EditFile has returned.
    view.editor = [&](const FileEditorRequest& request) {
        seen = request;
        return ChangeOneByte(request);
    };
    view.Clear();
    ASSERT_TRUE(host->EditFile());
    EXPECT_EQ(Calls("P", "BeginEdit").size(), 1u);
    EXPECT_EQ(Calls("P", "Edit file=yes").size(), 1u);
    EXPECT_EQ(Calls("P", "EndEdit").size(), 1u);
    EXPECT_EQ(seen.manager, &host->Manager());
    EXPECT_EQ(seen.productIniPath, host->ProductIniPath());
    EXPECT_NE(seen.module, nullptr);
    EXPECT_EQ(view.Events(), (std::vector<std::string>{
        "editor", "status Edit file successfully", "message Program file has been modified, please save file"}));
    // The window's save chooser comes next; it answers with the file to save.
    ASSERT_TRUE(host->ImageModified());
    // Saving writes the new name and then loads it, so the path moves to edited.qmf and the
    // modified mark is gone, while the changed byte is still there.
    ASSERT_TRUE(host->SaveImage(KVToWide(saved)));
    // The saved file is loaded in place of the edited one.
    EXPECT_EQ(host->ProgramFilePath(), KVToWide(saved));
    EXPECT_EQ(view.FilePath(), saved);
    ASSERT_TRUE(host->FileLoaded());
    EXPECT_FALSE(PF_IsModified(host->GetProgramFile()));
    uint8_t byte = 0;
    EXPECT_EQ(PF_Read(host->GetProgramFile(), 0, 1, &byte), 0);
    EXPECT_EQ(byte, 0xEE);
    // The length is given because the data begins with a zero byte, which would otherwise end the
    // string at once.
    EXPECT_EQ(TempDir::Read(source), std::string("\x00\x01\x02\x03", 4)) << "the source file is untouched";
}

TEST_F(HostTest, EditByThePluginItselfOpensNoEditor) {
    // Edit=0 makes the plug-in report that it has done the edit itself. Without that line, as in
    // the test above, the host goes on to open the built-in editor.
    Product("P", "Edit=0\n" + kEditorPage);
    StartWith("P");
    Load(Bin("image.bin", 4));
    view.Clear();
    ASSERT_TRUE(host->EditFile());
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"status Edit file successfully"}));
}

struct EditCase {
    const char* what;
    std::string settings;
    int editorResult;
    std::string status;
    int endEditCalls;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.what; }

class HostEditFile : public HostTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(HostEditFile, ReportsTheFirstFailure) {
    const EditCase& c = GetParam();
    Product("P", c.settings + "ErrorMessage=editor says no\n" + kEditorPage);
    StartWith("P");
    Load(Bin("image.bin", 4));
    view.editorResult = c.editorResult;
    view.Clear();
    ASSERT_TRUE(host->EditFile());
    EXPECT_EQ(view.LastStatus().text, c.status);
    EXPECT_EQ(view.MessageTexts(), (std::vector<std::string>{"editor says no"}));
    EXPECT_EQ(CountCalls("P", "EndEdit"), c.endEditCalls);
}

// EndEdit is paired with a BeginEdit that succeeded: when BeginEdit fails it is not called, and
// when the editor fails it still runs once. The status then carries the editor's code, not the
// result of the EndEdit that followed.
INSTANTIATE_TEST_SUITE_P(Cases, HostEditFile, ::testing::Values(
    EditCase{"BeginEdit fails", "BeginEdit=-72\n", 0, "Edit file failed (KV_MP_PROGRAM_FAILED): editor says no", 0},
    EditCase{"the editor fails, EndEdit still runs", "", KV_PF_OUT_OF_MEM_RANGE,
             "Edit file failed (KV_PF_OUT_OF_MEM_RANGE): editor says no", 1},
    EditCase{"EndEdit fails", "EndEdit=-72\n", 0, "Edit file failed (KV_MP_PROGRAM_FAILED): editor says no", 1}), CaseName());

struct KeptEditCase {
    const char* what;
    std::string saveTo;  // below the test folder; empty: the save is declined
    // The cases are built before the test folder exists, so its path is put in when the test runs.
    std::string lastMessage;  // "{dir}" stands for the test folder
};

void PrintTo(const KeptEditCase& c, std::ostream* out) { *out << c.what; }

class HostKeepsEdits : public HostTest, public ::testing::WithParamInterface<KeptEditCase> {};

TEST_P(HostKeepsEdits, InMemoryAndStillMarked) {
    const KeptEditCase& c = GetParam();
    Product("P", kEditorPage);
    StartWith("P");
    const std::string source = Bin("image.bin", 4);
    Load(source);
    view.editor = ChangeOneByte;
    // The second name gives linked.qmf a link count of 2, which makes the host refuse to save over
    // it. The content 'old' shows afterwards that the file was left alone.
    std::filesystem::create_hard_link(dir.Write("linked.qmf", "old"), dir.File("other-name.qmf"));
    ASSERT_TRUE(host->EditFile());
    if (!c.saveTo.empty()) {
        // SaveImage returns true even though the save fails; the failure is reported through the
        // message checked below.
        ASSERT_TRUE(host->SaveImage(KVToWide(dir.File(c.saveTo))));
    }
    std::string message = c.lastMessage;
    if (const size_t at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, dir.Path().string());
    EXPECT_EQ(view.MessageTexts().back(), message);
    EXPECT_EQ(TempDir::Read(dir.File("linked.qmf")), "old");
    ASSERT_TRUE(host->FileLoaded());
    EXPECT_EQ(host->ProgramFilePath(), KVToWide(source));
    EXPECT_TRUE(PF_IsModified(host->GetProgramFile())) << "still marked, so that it can be saved later";
    uint8_t byte = 0;
    EXPECT_EQ(PF_Read(host->GetProgramFile(), 0, 1, &byte), 0);
    EXPECT_EQ(byte, 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostKeepsEdits, ::testing::Values(
    KeptEditCase{"a failed save", "missing-folder/edited.qmf",
                 "Save rom file failed\n{dir}/missing-folder/edited.qmf: No such file or directory"},
    KeptEditCase{"a refused save", "linked.qmf",
                 "Save rom file failed\n{dir}/linked.qmf has 2 hard links; saving would break them: save under another name"},
    KeptEditCase{"a declined save", "", "Program file has been modified, please save file"}), CaseName());

struct SaveNameCase {
    const char* what;
    std::string loaded;  // the file edited, in the test folder
    std::string chosen;  // what the operator types into the chooser
    std::string written;
};

void PrintTo(const SaveNameCase& c, std::ostream* out) { *out << c.what; }

class HostSavesAsQmf : public HostTest, public ::testing::WithParamInterface<SaveNameCase> {};

TEST_P(HostSavesAsQmf, UnderANameThatLoadsBack) {
    const SaveNameCase& c = GetParam();
    Product("P", kEditorPage);
    StartWith("P");
    const std::string source = Bin(c.loaded, 4);
    Load(source);
    view.editor = ChangeOneByte;
    ASSERT_TRUE(host->EditFile());
    // The image is written as .qmf, and loading goes by the extension, so the host must add .qmf
    // when the chosen name lacks it. It is appended, not swapped in: edited.bin becomes
    // edited.bin.qmf.
    ASSERT_TRUE(host->SaveImage(KVToWide(dir.File(c.chosen))));
    const std::string written = dir.File(c.written);
    EXPECT_TRUE(std::filesystem::exists(written));
    ASSERT_TRUE(host->FileLoaded()) << "the saved image is loaded in place of the edited one";
    EXPECT_EQ(host->ProgramFilePath(), KVToWide(written));
    EXPECT_EQ(view.MessageTexts(), (std::vector<std::string>{"Program file has been modified, please save file"}));
    uint8_t byte = 0;
    EXPECT_EQ(PF_Read(host->GetProgramFile(), 0, 1, &byte), 0);
    EXPECT_EQ(byte, 0xEE);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostSavesAsQmf, ::testing::Values(
    SaveNameCase{"a name without extension gets .qmf", "image.bin", "edited", "edited.qmf"},
    SaveNameCase{"another extension gets .qmf after it", "image.bin", "edited.bin", "edited.bin.qmf"},
    SaveNameCase{"a .qmf name stays", "image.bin", "edited.qmf", "edited.qmf"}), CaseName());

TEST_F(HostTest, AProductChangeClosesTheImageLoadedForAnother) {
    Product("A", "Capabilities=0x3F\n");
    Product("B", "Capabilities=0x3F\n");
    StartWith("A");
    Load(Bin("image.bin", 4));
    ASSERT_TRUE(host->Controls().program);
    Select("A");
    EXPECT_TRUE(host->FileLoaded()) << "choosing the same product again keeps it";
    view.Clear();
    // B could program the image as far as its capabilities go; the image is closed because it was
    // loaded while A was selected.
    Select("B");
    EXPECT_FALSE(host->FileLoaded());
    EXPECT_EQ(host->GetProgramFile(), nullptr);
    EXPECT_EQ(view.FilePath(), "");
    EXPECT_FALSE(view.Controls().back().program);
    EXPECT_EQ(view.LastStatus().text, "Program file closed: it was loaded for product A; load the image for this product");
    EXPECT_EQ(CountCalls("B", "Create"), 1);
}

TEST_F(HostTest, AnImageLoadedBeforeAnyProductBelongsToTheFirstChosen) {
    Product("A", "Capabilities=0x3F\n");
    Product("B", "ID=0x4631\n");
    Start();
    Load(Bin("image.bin", 4));
    // The image was loaded with no product selected, so this first choice keeps it and makes it
    // A's. From then on a change to another product closes it.
    Select("A");
    EXPECT_TRUE(host->FileLoaded());
    // Auto Detect finds B: the image was A's.
    ASSERT_TRUE(host->AutoDetect());
    EXPECT_EQ(host->SelectedProduct(), 1);
    EXPECT_FALSE(host->FileLoaded());
    EXPECT_EQ(view.FilePath(), "");
}

TEST_F(HostTest, WithoutPagesTheFileEditorIsOfferedAndSaysWhetherItWrote) {
    // A plug-in that edits by itself needs no page.
    Product("Self", "Capabilities=0x10\nEdit=0\n");
    // Capability 0x10 alone offers the file editor. Unlike Self, this product has no Edit=0, so
    // the built-in editor opens for it.
    Product("Pageless", "Capabilities=0x10\n");
    StartWith("Self");
    Load(Bin("image.bin", 4));
    ASSERT_TRUE(host->Controls().fileEditor);
    view.Clear();
    ASSERT_TRUE(host->EditFile());
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"status Edit file successfully"}));
    EXPECT_EQ(CountCalls("Self", "Edit file=yes"), 1);

    // The built-in editor with no page writes only what its Save writes.
    Select("Pageless");
    // Selecting Pageless closed the image that was loaded for Self, so it has to be loaded again.
    Load(Bin("image.bin", 4));
    for (const bool wrote : {false, true}) {
        view.editor = [wrote](const FileEditorRequest& request) {
            EXPECT_NE(request.wrote, nullptr);
            // The editor returns 0 in both rounds, so this flag is the one thing that lets the
            // host tell a finished edit from one that wrote nothing.
            if (request.wrote) *request.wrote = wrote;
            return 0;
        };
        view.Clear();
        ASSERT_TRUE(host->EditFile());
        EXPECT_EQ(view.Events(), (std::vector<std::string>{
                                     "editor", wrote ? "status Edit file successfully" : "status Edit file: nothing was written"}));
    }
}

TEST_F(HostTest, AnUnchangedFileIsNotOfferedForSaving) {
    Product("P", kEditorPage);
    StartWith("P");
    Load(Bin("image.bin", 4));
    view.Clear();
    // The view's default editor succeeds without touching the file. The offer to save depends on
    // the file's modified mark and not on an editor having run, so no message follows.
    ASSERT_TRUE(host->EditFile());
    EXPECT_EQ(view.Events(), (std::vector<std::string>{"editor", "status Edit file successfully"}));
    EXPECT_FALSE(host->ImageModified());
}

}  // namespace
