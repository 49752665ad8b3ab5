// The window and its dialogs on the screens of a bench: a 2x screen of 1000
// device pixels in height and an old 768-pixel one. Everything fits its
// screen, the file editor's pages scroll inside it, its buttons stay in reach.
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <filesystem>

#include "omniburn/ui/FileEditorDlg.h"
#include "omniburn/ui/PropertiesDlg.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/CaseName.h"

namespace {

struct ScreenCase {
    const char* what;
    TestScreen screen;
    bool wholePage;  // the Main tab has room for all of it, the result pane too, without scrolling
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.what; }

class ScreenFit : public WindowTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    ScreenFit() : WindowTest(GetParam().screen) {}
    void SetUp() override {
        WindowTest::SetUp();
        UseDemoWorkspace();  // the 912x product with its two trim pages
    }
    QRect Available() const { return window->screen()->availableGeometry(); }
    // The widget's rectangle in the coordinates of its window.
    static QRect InWindow(const QWidget* widget) {
        return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    }
};

TEST_P(ScreenFit, TheWindowAndTheFileEditorFitTheScreen) {
    Open();
    ASSERT_EQ(window->screen()->size(), QSize(GetParam().screen.width, GetParam().screen.height) / GetParam().screen.scale);
    EXPECT_TRUE(Available().contains(window->frameGeometry())) << "window " << window->frameGeometry().width() << "x"
                                                               << window->frameGeometry().height();
    EXPECT_TRUE(window->rect().contains(InWindow(Page().DumpButton()))) << "the last button is in reach";
    if (GetParam().wholePage) {
        const CKVJobResultArea* pane = Page().ResultArea();
        EXPECT_EQ(pane->visibleRegion().boundingRect(), pane->rect()) << "the result pane is in view, whole";
        EXPECT_TRUE(window->LogDock()->isVisible()) << "and a few lines of the log";
    }

    Choose("AC912x OTP");
    Load(workspace + "/samples/AC912x.qmf");
    ASSERT_TRUE(window->FileEditorAction()->isEnabled());
    bool checked = false;
    modals.Expect([&](QWidget* dialog) {
        auto* editor = dynamic_cast<CKVMemFileEditorDlg*>(dialog);
        ASSERT_NE(editor, nullptr);
        checked = true;
        EXPECT_TRUE(Available().contains(editor->frameGeometry()))
            << "editor " << editor->frameGeometry().width() << "x" << editor->frameGeometry().height();
        for (QWidget* button : {static_cast<QWidget*>(editor->LoadButton()), static_cast<QWidget*>(editor->SaveButton())})
            EXPECT_TRUE(editor->rect().contains(button->geometry())) << "Load and Save stay in reach";
        // The pages are taller than the room left: they scroll, the dialog does not grow.
        QScrollArea* area = editor->PageArea();
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        EXPECT_TRUE(editor->rect().contains(InWindow(area)));
        editor->reject();
    });
    window->FileEditorAction()->trigger();
    EXPECT_TRUE(checked);

    CKVPropertiesDlg properties(window.get(), QStringLiteral("/bench/workspace"));
    properties.show();
    EXPECT_TRUE(Available().contains(properties.frameGeometry()));
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFit,
                         ::testing::Values(ScreenCase{"2x on a 1000-pixel screen", {1600, 1000, 2}, false},
                                           ScreenCase{"1x on a 768-pixel screen", {1366, 768, 1}, true}),
                         CaseName());

}  // namespace
