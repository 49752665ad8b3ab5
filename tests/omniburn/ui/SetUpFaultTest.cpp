// A product whose plug-in could not set up its chip on the board: the
// window says why at once (status line, result pane, log) and on every
// command it greys (tooltip, and the command's key on the status line);
// Read ID, still offered, fails with that reason and is recorded. On a copy
// of the demo workspace with the real Fusemill, behind the real Hublane, on
// a simulated 912x whose first transfer (the plug-in's set-up) fails.
#include <QMessageBox>

#include "omniburn/ui/LogPane.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/RecordsDatabase.h"

namespace {

const std::string kBoard = "[Board0]\nChip=912x\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n";
const std::string kSetUp = "Set-up failed (KV_BB_TIMEOUT): the plug-in could not set up the chip: Sending the "
                           "single-wire idle pattern failed (board code -12)";
const std::string kWords = "the plug-in could not set up its chip on this board";

class SetUpFault : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseDemoWorkspace();
        Bench(kBoard + "FailTransfer=1\n");
    }
    // The rows of the records file; none before it exists.
    int Records() {
        if (!std::filesystem::exists(Host().RecordsFile())) return 0;
        return std::stoi(RecordsDatabase(Host().RecordsFile()).Value("SELECT count(*) FROM records"));
    }
    std::vector<std::string> FailedLogLines() {
        std::vector<std::string> lines;
        for (const LogEntry& e : Page().LogPane()->Model()->Log().Entries())
            if (e.outcome == LogOutcome::Failed) lines.push_back(e.operation + " | " + e.text);
        return lines;
    }
    std::string Tip(QPushButton* button) { return button->toolTip().toStdString(); }
    void PressKey(Qt::Key key) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), key);
    }
};

TEST_F(SetUpFault, IsSaidAtOnceAndOnEveryCommandItGreys) {
    Open();
    ASSERT_TRUE(window->IsConnected());
    Choose("AC912x OTP");
    EXPECT_EQ(Status(), kSetUp);
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    EXPECT_EQ(Result(), "Not ready | Set-up: Set-up failed (KV_BB_TIMEOUT) \u2014 " + kWords);
    EXPECT_EQ(Page().ResultArea()->VerdictColour(), QColor(0xC6, 0x28, 0x28));
    EXPECT_EQ(FailedLogLines(), std::vector<std::string>{"Set-up | " + kSetUp + " \u2014 " + kWords});
    EXPECT_EQ(Records(), 0) << "nothing reached the chip: the product's load is no chip operation";

    // A file loaded does not change why Program is greyed: the board is the trouble.
    Load(workspace + "/samples/AC912x.qmf");
    EXPECT_EQ(Status(), "Load file successfully");
    for (QPushButton* button : {Page().BlankCheckButton(), Page().ProgramButton(), Page().VerifyButton(),
                                Page().SequenceButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(Tip(Page().BlankCheckButton()), "Blank Check is not offered: " + kSetUp);
    EXPECT_EQ(Tip(Page().ProgramButton()), "Program is not offered: " + kSetUp + " (F5)");
    EXPECT_EQ(Tip(Page().VerifyButton()), "Verify is not offered: " + kSetUp + " (F6)");
    EXPECT_EQ(Tip(Page().ReadButton()), "Read is not offered: " + kSetUp + " (F7)");
    EXPECT_EQ(Tip(Page().EraseButton()), "Erase is not offered: the product's plug-in does not offer it")
        << "the product's own reason comes before the board's";
    EXPECT_EQ(Tip(Page().SequenceButton()), "Program, Verify\nProgram is not offered: " + kSetUp + " (F9)");
    // The station's keys do nothing unseen.
    PressKey(Qt::Key_F9);
    EXPECT_EQ(Status(), "Program is not offered: " + kSetUp) << "the step that holds the sequence back";
    window->ShowStatus(QString(), KV_STATUS_BLACK);
    PressKey(Qt::Key_F6);
    EXPECT_EQ(Status(), "Verify is not offered: " + kSetUp);
    EXPECT_EQ(Records(), 0);

    // Read ID is offered: it fails with the plug-in's reason, in plain words, recorded.
    ASSERT_TRUE(Page().ReadIdButton()->isEnabled());
    EXPECT_EQ(Tip(Page().ReadIdButton()), "");
    modals.ExpectMessage();
    Click(Page().ReadIdButton());
    const std::string readId = "Read ID failed (KV_BB_TIMEOUT): the plug-in could not set up the chip: Sending the "
                               "single-wire idle pattern failed (board code -12)";
    EXPECT_EQ(Status(), readId);
    EXPECT_EQ(Result(), "FAIL | Read ID: Read ID failed (KV_BB_TIMEOUT) \u2014 " + kWords)
        << "not the words of a socket without a chip";
    ASSERT_EQ(modals.Messages().size(), 1u);
    EXPECT_THAT(modals.Messages()[0], ::testing::EndsWith("could not set up its chip on this board."));
    EXPECT_EQ(Records(), 1);
    EXPECT_EQ(RecordsDatabase(Host().RecordsFile()).Value("SELECT status FROM records"), readId);

    // Every connect sets the plug-in up anew, and says it again when it fails again.
    window->ConnectAction()->trigger();
    EXPECT_EQ(Status(), kSetUp);
    EXPECT_TRUE(Page().ResultArea()->NotReady());
    EXPECT_EQ(FailedLogLines().back(), "Set-up | " + kSetUp + " \u2014 " + kWords);
}

TEST_F(SetUpFault, GoesOnceTheBoardLetsThePlugInSetItsChipUp) {
    Open();
    Choose("AC912x OTP");
    ASSERT_TRUE(Page().ResultArea()->NotReady());
    Load(workspace + "/samples/AC912x.qmf");
    // The board's fault mended, Connect creates the plug-in anew.
    Bench(kBoard);
    window->ConnectAction()->trigger();
    ASSERT_TRUE(window->IsConnected());
    EXPECT_TRUE(Page().ResultArea()->IsReady());
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Page().ProgramButton()->isEnabled());
    EXPECT_EQ(Tip(Page().ProgramButton()), "Program (F5)");
    EXPECT_EQ(Tip(Page().BlankCheckButton()), "");
    EXPECT_EQ(Tip(Page().SequenceButton()), "Program, Verify (F9)");

    // Chosen again while the board fails again: said again, and gone again once it is mended.
    Bench(kBoard + "FailTransfer=1\n");
    window->ConnectAction()->trigger();
    EXPECT_EQ(Status(), kSetUp);
    Bench(kBoard);
    window->ConnectAction()->trigger();
    Choose("AC912x OTP");
    EXPECT_TRUE(Page().ResultArea()->IsReady());
    EXPECT_EQ(Status(), "");
}

TEST_F(WindowTest, AGreyedCommandSaysWhatItWaitsFor) {
    Product("Chip", "Capabilities=0x2D\nSlave=0x50\nIdRegister=0\nIdLength=4\n");
    Open();
    EXPECT_EQ(Page().ProgramButton()->toolTip(), "Program is not offered: no product is chosen (F5)");
    Choose("Chip");
    EXPECT_TRUE(Page().ResultArea()->IsReady()) << "a plug-in that is ready says nothing of its set-up";
    EXPECT_EQ(Page().ProgramButton()->toolTip(), "Program is not offered: no program file is loaded (F5)");
    EXPECT_EQ(Page().EraseButton()->toolTip(), "Erase is not offered: the product's plug-in does not offer it");
    EXPECT_EQ(Page().BlankCheckButton()->toolTip(), "");
    Unplug();
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }));
    EXPECT_EQ(Page().BlankCheckButton()->toolTip(), "Blank Check is not offered: the bridge board was removed");
}

}  // namespace
