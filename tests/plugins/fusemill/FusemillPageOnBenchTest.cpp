// Fusemill's Info page on the simulated bench.
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "tests/plugins/fusemill/FusemillBench.h"

namespace {

// The fixture runs the plug-in's Qt page inside the test process, so it owns a QApplication. Tests
// call Load() themselves, because the product settings differ between them.
class FusemillPageOnBench : public FusemillBench {
protected:
    void SetUp() override {
        FusemillBench::SetUp();
        Bench();
    }
    void TearDown() override {
        // The pages go first, while both the plug-in that made them and m_app still exist. The
        // checks cover a test that stopped before a plug-in was loaded.
        if (m_plugin && m_plugin->Get()) m_plugin->ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE)->DestroyPages();
        FusemillBench::TearDown();
    }
    // Shows the Info page (or hides and shows it again), which refreshes it.
    QWidget* ShowInfo() {
        QWidget* page = m_plugin->ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE)->GetPages()[0];
        // Showing a widget that is already visible sends no show event, so hiding it first is what
        // makes a repeated call refresh the values.
        page->hide();
        page->show();
        QApplication::processEvents();
        return page;
    }
    QString ChipCrc() { return ShowInfo()->findChild<QLineEdit*>("chipCrc32")->text(); }
    static QString CrcText(const std::vector<uint8_t>& image) {
        // The CRC covers 8188 bytes, four short of the 8192-byte block. A blank chip shows
        // 0xFFFFFFFF and not the CRC of 8188 blank bytes, so the page displays a stored word
        // instead of calculating over the chip.
        return QString::asprintf("0x%08X", KVOtpCrc32(image.data(), 8188));
    }

    // QApplication keeps references to argc and argv, so these members must stay declared before
    // m_app to outlive it.
    int m_argc = 1;
    char m_name[8] = "test";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_app{m_argc, m_argv};
};

TEST_F(FusemillPageOnBench, AutomaticBlockShowsTheBlockInUse) {
    Load();
    EXPECT_EQ(ChipCrc(), "0xFFFFFFFF") << "a blank chip: block 0's blank word";
    const std::vector<uint8_t> first = Image(1), second = Image(2);
    ASSERT_EQ(ProgramFile({{0, first}}).result, 0);
    EXPECT_EQ(ChipCrc(), CrcText(first));
    ASSERT_EQ(ProgramFile({{0, second}}).result, 0);
    EXPECT_EQ(ChipCrc(), CrcText(second));
}

TEST_F(FusemillPageOnBench, AFixedBlockReadsTheAddressItself) {
    Load();
    const std::vector<uint8_t> first = Image(1), second = Image(2);
    ASSERT_EQ(ProgramFile({{0, first}}).result, 0);
    ASSERT_EQ(ProgramFile({{0, second}}).result, 0);
    // Block 1 still holds the first image although the second was programmed later, so the
    // expected text tells the two addressing modes apart.
    Load(With("Config", "Block", "1"));
    EXPECT_EQ(ChipCrc(), CrcText(first)) << "no block offset with a fixed block";
}

TEST_F(FusemillPageOnBench, ARefreshDuringAnOperationKeepsTheChipValue) {
    Load();
    const std::vector<uint8_t> image = Image(1);
    ASSERT_EQ(ChipCrc(), "0xFFFFFFFF");
    // The host offers the file and walks its blocks; until it fetches the
    // message the operation is under way and the page leaves the chip alone.
    IKVMemProgramModule* program = ProgramModule();
    ASSERT_EQ(program->ProgramFile("image.qmf"), KV_BB_NOT_IMPLEMENTED);
    ASSERT_EQ(program->ProgramBlock(0, 8192, image.data()), 0);
    TraceSince();
    EXPECT_EQ(ChipCrc(), "0xFFFFFFFF");
    EXPECT_EQ(TraceSince(), std::vector<std::string>{});
    Plugin()->GetInfoMessage();
    EXPECT_EQ(ChipCrc(), CrcText(image));
}

}  // namespace
