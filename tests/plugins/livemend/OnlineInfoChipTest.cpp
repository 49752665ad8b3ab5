// The Info page's chip values on a simulated bench: read through the
// customized commands when the page is shown, without moving the host's
// progress bar, and left as they were while an operation owns the chip.
#include <QLineEdit>
#include <QTabWidget>

#include "tests/plugins/livemend/LivemendBench.h"
#include "tests/plugins/livemend/TestApplication.h"

namespace {

enum { SETTING = 0, INFO = 1 };

class LivemendInfoChip : public LivemendBench {
protected:
    void TearDown() override {
        if (m_tabs) {
            for (int i = m_tabs->count() - 1; i >= 0; --i) m_tabs->widget(i)->setParent(nullptr);
            delete m_tabs;
        }
        if (m_plugin) m_plugin->ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE)->DestroyPages();
        LivemendBench::TearDown();
    }

    void ShowPages() {
        m_tabs = new QTabWidget;
        QWidget** pages = m_plugin->ModuleAs<IKVMemCustomPageModule>(KV_MODULE_CUSTOM_PAGE)->GetPages();
        ASSERT_NE(pages, nullptr);
        for (; *pages; ++pages) m_tabs->addTab(*pages, (*pages)->windowTitle());
        m_tabs->show();
    }
    void ShowInfo() {
        m_tabs->setCurrentIndex(SETTING);
        m_tabs->setCurrentIndex(INFO);
    }
    QString Text(const char* name) const { return m_tabs->widget(INFO)->findChild<QLineEdit*>(name)->text(); }

    // Firmware whose last words hold the checksum 0x89ABCDEF and CRC-8 0x5C.
    void ProgramImage() {
        ASSERT_EQ(ReadID(), 0);
        std::vector<uint8_t> image(16384, 0x11);
        const uint8_t fields[5] = {0xEF, 0xCD, 0xAB, 0x89, 0x5C};
        std::copy(fields, fields + 5, image.begin() + 0x3FF8);
        ASSERT_EQ(m_program->ProgramBlock(0, 16384, image.data()), 0);
    }

    TestApplication m_app;
    QTabWidget* m_tabs = nullptr;
};

TEST_F(LivemendInfoChip, ShowsTheChipsChecksumAndCrc8) {
    Open("Chip=4631-online\n");
    ProgramImage();
    ShowPages();
    NewTrace();
    m_manager->progress.clear();
    ShowInfo();
    EXPECT_EQ(Text("chipChecksum"), "0x89ABCDEF");
    EXPECT_EQ(Text("chipCrc8"), "0x5C");
    EXPECT_TRUE(m_manager->progress.empty()) << "a page's read is no operation of the host's";
    EXPECT_THAT(NewTrace(), ::testing::ElementsAre(::testing::StartsWith("CMD code=6 len=4 data=0ffe0004 => 0"),
                                                   "CMD code=7 len=1 data=00 => 0",
                                                   ::testing::StartsWith("CMD code=6 len=4 data=0fff0001 => 0"),
                                                   "CMD code=7 len=1 data=00 => 0"));
}

TEST_F(LivemendInfoChip, LeavesTheChipAloneDuringAnOperationOfSeveralCalls) {
    Open("Chip=4631-online\n");
    ProgramImage();
    ShowPages();
    ShowInfo();
    ASSERT_EQ(Text("chipCrc8"), "0x5C");

    // The host offers the file, then walks its blocks: between them the
    // chip belongs to the operation.
    ASSERT_EQ(m_program->ProgramFile("image.bin"), KV_BB_NOT_IMPLEMENTED);
    const uint8_t crc8[4] = {0x77, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(m_program->ProgramBlock(0x3FFC, 4, crc8), 0);
    NewTrace();
    ShowInfo();
    EXPECT_TRUE(NewTrace().empty());
    EXPECT_EQ(Text("chipCrc8"), "0x5C") << "the last value stays";

    // The host reports the operation's result: it is over.
    (*m_plugin)->GetInfoMessage();
    ShowInfo();
    EXPECT_EQ(Text("chipCrc8"), "0x77");
}

}  // namespace
