// The window worked from the keyboard alone, as at a bench without a mouse:
// mnemonics reach the fields, Tab walks the buttons (never the read-only
// fields), Enter presses the focused button, F5 programs.
#include <QApplication>
#include <QLineEdit>

#include <filesystem>

#include "tests/omniburn/ui/UiFixture.h"

namespace {

class Keyboard : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseDemoWorkspace();
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }
    // A key to whatever has the focus, as the keyboard sends it; to the
    // window when a closed dialog has left the focus nowhere.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Focus() ? Focus() : window.get(), key, modifiers);
    }
};

TEST_F(Keyboard, TheDemoChipIsProgrammedWithoutAMouse) {
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Key(Qt::Key_C, Qt::AltModifier);  // Produ&ct
    ASSERT_EQ(Focus(), Page().ProductCombo());
    Key(Qt::Key_Down);
    ASSERT_EQ(Page().ProductCombo()->currentText(), "AC912x OTP");
    ASSERT_TRUE(Page().ReadIdButton()->isEnabled()) << "the product's plug-in is loaded";

    // Tab to Load, past Auto Detect and Read ID; the read-only ID field takes no stop.
    std::vector<QWidget*> stops;
    while (Focus() != Page().LoadButton() && stops.size() < 6) {
        Key(Qt::Key_Tab);
        stops.push_back(Focus());
        EXPECT_NE(Focus(), Page().IdEdit());
        EXPECT_NE(Focus(), Page().ProgramFileEdit());
    }
    EXPECT_EQ(stops, (std::vector<QWidget*>{Page().AutoDetectButton(), Page().ReadIdButton(), Page().LoadButton()}));

    modals.ExpectFile(workspace + "/samples/AC912x.qmf");
    Key(Qt::Key_Return);  // Enter presses the focused Load
    ASSERT_EQ(Status(), "Load file successfully");
    // The window manager hands the window back its activation once the chooser has gone.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    modals.ExpectMessage();  // the plug-in's report of what it wrote
    Key(Qt::Key_F5);
    WaitIdle();
    EXPECT_EQ(Status(), "Program successfully");
    EXPECT_EQ(Result(), "PASS | Program: Program successfully");
    EXPECT_THAT(modals.Messages(), ::testing::ElementsAre(::testing::HasSubstr("Write Block 0 successfully")));
}

TEST_F(Keyboard, ShortcutsOfDisabledCommandsRunNothingAndSayWhy) {
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Page().setFocus();
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7}) {
        Key(key);
        EXPECT_FALSE(Host().IsBusy());
    }
    EXPECT_EQ(Host().Job().phase, JobPhase::Idle) << "nothing ran";
    EXPECT_EQ(Status(), "Read is not offered: no product is chosen") << "the last key's command, and why";
    EXPECT_EQ(Page().ProgramButton()->toolTip(), "Program is not offered: no product is chosen (F5)");
    EXPECT_EQ(Page().LoadButton()->toolTip(), "Load (Ctrl+O)");
}

}  // namespace
