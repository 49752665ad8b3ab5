// The "Info" page: file values from the loaded program file, chip values
// through the plug-in, each kept when its step is skipped.
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "omniburn/core/image/ProgramFile.h"
#include "tests/plugins/mtpwright/MtpwrightFixture.h"

namespace {

// Drives the plug-in's "Info" page against a scripted board and compares the text of its eight
// line edits. A test sets the file image and the board memory, makes the page refresh by showing
// or focusing it, then reads the edits back in the order of this array. File values fill positions
// 0 to 3 and chip values 4 to 7, so an index such as [5] in a test means chipMainCRC8. Which
// fields change, which keep their text and which go empty is the behaviour under test.
const char* const kEdits[] = {"fileMainChecksum", "fileMainCRC8", "fileInfoChecksum", "fileInfoCRC8",
                              "chipMainChecksum", "chipMainCRC8", "chipInfoChecksum", "chipInfoCRC8"};
using Texts = std::vector<std::string>;

// Bytes with the values the page shows at 0x3FF8, 0x3FFC, 0x4778 and 0x477C.
std::vector<uint8_t> Image(size_t size, uint8_t salt) {
    // `size` must reach past 0x3FFC, as the main values are written without a check. The salt ends
    // up in the shown text, which tells images apart: salt 1 gives 0xA1 at 0x3FFC and, from the
    // bytes 01 00 00 81, the word 0x81000001 at 0x4778.
    std::vector<uint8_t> bytes(size, 0xEE);
    const uint8_t main[5] = {0x78, 0x56, 0x34, 0x12, uint8_t(0xA0 + salt)};
    std::copy(main, main + 5, bytes.begin() + 0x3FF8);
    if (size > 0x477C) {
        const uint8_t info[5] = {0x01, 0x00, 0x00, uint8_t(0x80 + salt), 0x0C};
        std::copy(info, info + 5, bytes.begin() + 0x4778);
    }
    return bytes;
}

class InfoPage : public MtpwrightOnBoard {
protected:
    // The pages go with the plug-in, before the application.
    ~InfoPage() override {
        // m_plugin belongs to a base class, so left alone it would be destroyed after m_app, a
        // member of this class. Resetting it here destroys the plug-in while the application still
        // exists, and before the file it was given is closed.
        m_plugin.reset();
        if (m_file) PF_Close(m_file);
    }

    QWidget* Page() {
        auto* pages = m_plugin->ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
        QWidget** array = pages ? pages->GetPages() : nullptr;
        return array ? array[0] : nullptr;
    }
    void LoadFile(const std::vector<uint8_t>& bytes) {
        const std::string path = m_dir.Write("image.bin", std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(PF_LoadBin(&m_file, path.c_str()), 0);
        m_manager.SetProgramFile(m_file);
    }
    // The page refreshes once it is shown and the events are through.
    Texts ShownTexts(QWidget* page) {
        // Hiding first makes the following show() a real change even when the page is already
        // visible; otherwise a second call in the same test would bring no show event and no
        // refresh.
        page->hide();
        page->show();
        QCoreApplication::processEvents();
        return EditTexts(page);
    }
    static Texts EditTexts(QWidget* page) {
        Texts texts;
        for (const char* name : kEdits) {
            auto* edit = page->findChild<QLineEdit*>(name);
            texts.push_back(edit ? edit->text().toStdString() : "<missing>");
        }
        return texts;
    }

    int m_argc = 1;
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_app{m_argc, m_argv};
    ProgramFile* m_file = nullptr;
};

TEST_F(InfoPage, IsTheOnlyPageAndStartsEmpty) {
    Load();
    auto* pages = m_plugin->ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE);
    QWidget** array = pages->GetPages();
    ASSERT_NE(array, nullptr);
    ASSERT_NE(array[0], nullptr);
    EXPECT_EQ(array[1], nullptr);
    EXPECT_EQ(array[0]->windowTitle(), "Info");
    EXPECT_EQ(EditTexts(array[0]), Texts(8, ""));
    for (const char* name : kEdits) EXPECT_TRUE(array[0]->findChild<QLineEdit*>(name)->isReadOnly()) << name;
}

TEST_F(InfoPage, MainOnlyImageFillsTheMainFileFieldsOnly) {
    Load();
    // 16384 bytes end at 0x3FFF, so the file has nothing at 0x4778 and 0x477C and its two info
    // fields stay empty. The chip's image has another salt, so a value shown in the wrong half
    // would be noticed.
    LoadFile(Image(16384, 1));
    m_board.memory = Image(0x4780, 2);
    EXPECT_EQ(ShownTexts(Page()), (Texts{"0x12345678", "0xA1", "", "", "0x12345678", "0xA2", "0x82000001", "0x0C"}));
}

TEST_F(InfoPage, SkippedStepsKeepTheirTextsAndFailedReadsEmptyThem) {
    Load();
    LoadFile(Image(0x4780, 1));
    m_board.memory = Image(0x4780, 2);
    QWidget* page = Page();
    const Texts first = ShownTexts(page);
    EXPECT_EQ(first, (Texts{"0x12345678", "0xA1", "0x81000001", "0x0C", "0x12345678", "0xA2", "0x82000001", "0x0C"}));

    // No file now, and a chip that fails every read.
    m_manager.SetProgramFile(nullptr);
    // From here each code 6 read fails. The missing file skips the file step, which keeps its four
    // old texts, while the chip step does run and empties its fields.
    m_board.Answer("CMD code=6", KV_BB_COMMAND_FAILED);
    EXPECT_EQ(ShownTexts(page), (Texts{"0x12345678", "0xA1", "0x81000001", "0x0C", "", "", "", ""}));
}

TEST_F(InfoPage, LeavesTheChipAloneWhileAnOperationIsUnderWay) {
    Load();
    m_board.memory = Image(0x4780, 3);
    QWidget* page = Page();
    const Texts before = ShownTexts(page);
    EXPECT_EQ(before[5], "0xA3");

    // The host programs block by block and has not yet fetched the result.
    const std::vector<uint8_t> block(16, 0x00);
    // ProgramBlock() without a following GetInfoMessage() leaves the operation open, and that is
    // the state in which the page must not touch the chip.
    ASSERT_EQ(Program()->ProgramBlock(0x100, 16, block.data()), 0);
    // The new salt would show as 0xA4 if the page read the chip now, so unchanged texts and an
    // empty call list together prove that it did not.
    m_board.memory = Image(0x4780, 4);
    m_board.calls.clear();
    EXPECT_EQ(ShownTexts(page), before);
    EXPECT_TRUE(m_board.calls.empty());

    (*m_plugin)->GetInfoMessage();  // the host ends the operation
    EXPECT_EQ(ShownTexts(page)[5], "0xA4");
    // The page has been shown three times by now, yet only one progress entry exists.
    EXPECT_TRUE(m_manager.progress.size() == 1) << "the page's reads move no progress bar";
}

TEST_F(InfoPage, GainingTheFocusRefreshes) {
    Load();
    // The page in a window beside another control, as in the host's tabs.
    QWidget window;
    auto* elsewhere = new QLineEdit(&window);
    QWidget* page = Page();
    page->setParent(&window);
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
    // Focus events reach a widget only in the active window, so without this check the test could
    // fail for a reason that has nothing to do with the page.
    ASSERT_EQ(QApplication::activeWindow(), &window);
    // The focus has to be somewhere else first, or page->setFocus() might change nothing and send
    // no event.
    elsewhere->setFocus();
    QCoreApplication::processEvents();

    // Showing the window may already have refreshed the page. Changing the memory and clearing the
    // calls here lets the checks below see the focus refresh alone.
    m_board.memory = Image(0x4780, 5);
    m_board.calls.clear();
    page->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(EditTexts(page)[5], "0xA5");
    // One refresh reads four chip fields with one code 6 command each, so eight calls would mean
    // that it ran twice.
    EXPECT_EQ(m_board.CallsOf("CMD code=6").size(), 4u) << "one refresh";
    // The local window deletes its children when it goes out of scope. The page belongs to the
    // plug-in, so it must be detached first or it would be deleted twice.
    page->setParent(nullptr);
}

class InfoPageNotReady : public InfoPage {
protected:
    // Set in the constructor so that the answer is in place before the test body calls Load().
    InfoPageNotReady() { m_board.Answer("I2CFREQ", KV_BB_FREQUENCY_NOT_SUPPORTED); }
};

TEST_F(InfoPageNotReady, ShowsFileValuesAndLeavesTheChipFieldsAlone) {
    Load();
    LoadFile(Image(0x4780, 6));
    EXPECT_EQ(ShownTexts(Page()), (Texts{"0x12345678", "0xA6", "0x86000001", "0x0C", "", "", "", ""}));
    // The chip fields are empty because nothing ever filled them, not because reads failed: no
    // board call was made at all.
    EXPECT_TRUE(m_board.calls.empty());
}

}  // namespace
