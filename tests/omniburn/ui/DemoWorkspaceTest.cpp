// The window on a copy of the demo workspace that `make run` opens, with
// the real plug-ins: their pages join the tabs and go again, and the 912x
// sample goes onto a simulated 912x the way an operator puts it there.
#include <QTextBlock>

#include <cstdio>
#include <filesystem>

#include "omniburn/ui/ReadAllDlg.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

using ::testing::ElementsAre;

class DemoWorkspace : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The plug-ins write their settings back: they get a copy.
        std::filesystem::remove_all(workspace);
        std::filesystem::copy(OMNIBURN_BIN_DIR "/workspace", workspace, std::filesystem::copy_options::recursive);
        Bench("[Board0]\nChip=912x\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n");
    }
    std::vector<std::string> TabTexts() {
        QTabWidget* tabs = window->Tabs();
        return Texts(tabs->count(), [tabs](int i) { return tabs->tabText(i); });
    }
};

TEST_F(DemoWorkspace, EachProductBringsItsPlugInsPages) {
    Open();
    EXPECT_THAT(Texts(Page().ProductCombo()->count(), [&](int i) { return Page().ProductCombo()->itemText(i); }),
                ::testing::IsSupersetOf({"AC912x OTP", "PM4631 MTP", "PM4631 Online"}));
    Choose("PM4631 Online");
    EXPECT_THAT(TabTexts(), ElementsAre("Main", "Setting", "Info"));
    EXPECT_TRUE(Page().ReadIdButton()->isEnabled());
    Choose("PM4631 MTP");
    EXPECT_THAT(TabTexts(), ElementsAre("Main", "Info"));
    Choose("AC912x OTP");
    EXPECT_THAT(TabTexts(), ElementsAre("Main", "Info"));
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
    modals.Expect([&](QWidget* dialog) {
        auto* viewer = static_cast<CKVReadAllDlg*>(dialog);
        for (QLabel* label : viewer->Page()->NameLabels()) names.push_back(label->text().toStdString());
        firstLine = viewer->Page()->DumpBoxes().at(0)->document()->firstBlock().text().toStdString();
        viewer->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    EXPECT_THAT(names, ElementsAre("Name: Firmware Code0", "Name: Trim0", "Name: Firmware Code1", "Name: Trim1"));
    const std::string image = TempDir::Read(workspace + "/samples/AC912x.bin");
    ASSERT_GE(image.size(), 16u);
    std::string expected = "0x00000000  ";
    for (int i = 0; i < 16; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(image[i]));
        expected += hex;
        if (i == 7) expected += ' ';
    }
    EXPECT_EQ(firstLine, expected);
    EXPECT_EQ(Status(), "Read successfully");
}

}  // namespace
