// The window on a copy of the demo workspace that `make run` opens, with
// the real plug-ins: their pages join the tabs and go again.
#include <filesystem>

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

}  // namespace
