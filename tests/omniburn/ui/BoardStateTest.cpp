// The board as the operator meets it: pulled out during a job or between
// jobs, connected again, refused with the board library's reason, and named
// with its chip in the status bar.
#include "omniburn/core/board/BridgeConnection.h"
#include "tests/omniburn/ui/UiFixture.h"

#include <unistd.h>

#include <algorithm>

namespace {

// Follows the window's connection state, chip commands, status line and board pane while a
// simulated board is unplugged, held by another connection and connected again. The fixture writes
// a bench and a product called Chip before a test opens the window, and ChipCommands() condenses
// seven buttons into one vector to compare with kNone or kAll. Removal is noticed some time after
// Unplug(), so the tests wait for IsConnected() to turn false before they look at the rest.
// Connecting again goes through the window's own Connect action.
const std::string kChipProduct = "Capabilities=0x3F\nSlave=0x50\nIdRegister=0\nIdLength=4\n";

class BoardState : public WindowTest {
protected:
    // The chip keeps its memory in a state file, as on the demo bench.
    void SetUp() override {
        WindowTest::SetUp();
        Bench("[Board0]\nChip=regmap256\nAddress=0x50\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n",
              "Timing=wire\n");
        Product("Chip", kChipProduct);
    }
    // Read ID and the six chip operations, as offered now.
    std::vector<bool> ChipCommands() {
        // The vector's length has to match kNone and kAll below: a button added here needs their 7
        // raised too, or the comparisons fail whatever the buttons' state.
        COmniburnMainDlg& page = Page();
        return {page.ReadIdButton()->isEnabled(), page.BlankCheckButton()->isEnabled(),
                page.EraseButton()->isEnabled(),  page.ProgramButton()->isEnabled(),
                page.VerifyButton()->isEnabled(), page.ReadButton()->isEnabled(),
                page.DumpButton()->isEnabled()};
    }
    // Parentheses matter here: braces would make a list of two elements rather than seven copies.
    const std::vector<bool> kNone = std::vector<bool>(7, false);
    const std::vector<bool> kAll = std::vector<bool>(7, true);
};

TEST_F(BoardState, AnUnplugBetweenJobsWithdrawsTheChipAndConnectBringsItBack) {
    Open();
    Choose("Chip");
    Load(dir.Write("image.bin", std::string(64, '\x11')));
    Click(Page().ReadIdButton());
    // IdLength=4 makes the ID four bytes, shown as eight hex digits.
    ASSERT_EQ(Page().IdEdit()->text(), "00000000");
    // The starting point has to be all seven enabled, or finding them disabled later would prove
    // nothing about the unplug.
    ASSERT_EQ(ChipCommands(), kAll);

    Unplug();
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }));
    EXPECT_EQ(ChipCommands(), kNone) << "nothing is offered that would talk to a board that is gone";
    EXPECT_EQ(Page().IdEdit()->text(), "") << "the old chip's ID goes with it";
    EXPECT_EQ(Status(), "The bridge board was removed; Device > Connect connects it again");
    EXPECT_EQ(window->BoardPane()->text(), "");

    // The window forgot the board without releasing it; the bench lets it go.
    window->ConnectAction()->trigger();
    EXPECT_TRUE(window->IsConnected()) << TempDir::Read(dir.File("bench.log"));
    EXPECT_EQ(window->ConnectionPane()->text(), "Connected");
    EXPECT_EQ(ChipCommands(), kAll);
    EXPECT_EQ(window->BoardPane()->text(), "regmap256 on Simulated Bench (bench0)");
}

TEST_F(BoardState, AnUnplugDuringAJobFailsItAndConnectBringsTheBoardBack) {
    Open();
    Choose("Chip");
    // 16 KiB at wire timing keeps the job running long enough to be interrupted; a short image
    // could be finished before the unplug.
    Load(dir.Write("long.bin", std::string(16384, '\x5A')));
    Click(Page().ProgramButton());
    ASSERT_TRUE(Host().IsBusy());
    // Pulled while the chip is being written.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> trace = Trace();
        // rfind with position 0 can match at the start of the line alone, so this is a prefix
        // test. The first I2CW line in the trace shows that writing has begun.
        return std::any_of(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("I2CW", 0) == 0; });
    }));
    Unplug();
    // The job's own failure is checked first; the window's loss of the connection is waited for
    // separately below.
    WaitIdle();
    EXPECT_EQ(Status(), "Program failed (KV_BB_DEVICE_NOT_RUNNING)");
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    EXPECT_EQ(Result(), "FAIL | Program: Program failed (KV_BB_DEVICE_NOT_RUNNING) \u2014 the board was unplugged during "
                        "Program: this chip may be partly programmed; do not use it");
    EXPECT_EQ(Page().ProgressBar()->value(), 0) << "a failed job leaves no bar that reads as work done";
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }));
    EXPECT_EQ(ChipCommands(), kNone);
    EXPECT_EQ(Page().IdEdit()->text(), "");

    window->ConnectAction()->trigger();
    ASSERT_TRUE(window->IsConnected()) << TempDir::Read(dir.File("bench.log"));
    EXPECT_EQ(ChipCommands(), kAll);
}

TEST_F(BoardState, AConnectThatFailsSaysWhy) {
    BridgeConnection holder;  // another connection holds board 0, as a second Omniburn would
    // The board has to be taken before Open(), which makes the first attempt to connect. The
    // holder lives in this process, which is why the expected reason carries getpid().
    ASSERT_NE(holder.Connect(0), nullptr);
    Open();
    EXPECT_FALSE(window->IsConnected());
    const std::string reason = "board 0 not connected: it is held by process " + std::to_string(getpid());
    EXPECT_EQ(Status(), "Connect failed: " + reason);
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    EXPECT_EQ(window->ConnectionPane()->toolTip().toStdString(), reason);

    // Connect can succeed just after the holder lets go; the tooltip with the old reason must then
    // be cleared.
    holder.Disconnect();
    window->ConnectAction()->trigger();
    EXPECT_TRUE(window->IsConnected());
    EXPECT_EQ(window->ConnectionPane()->toolTip(), "");
}

TEST_F(BoardState, TheStatusBarNamesTheBoardAndItsChip) {
    Open();
    EXPECT_EQ(window->BoardPane()->text(), "regmap256 on Simulated Bench (bench0)");
    EXPECT_EQ(window->BoardPane()->toolTip().toStdString(),
              "Simulated Bench | " + DeviceFile() +
                  " | Benchsim | Korvane Simulated Bench, chip regmap256 (256-byte register map) | SIMULATED");
    EXPECT_TRUE(window->SimulatedPane()->isVisibleTo(window.get())) << "the bench is a simulation";
    EXPECT_EQ(window->SimulatedPane()->text(), "SIMULATED");
    Choose("Chip");
    Click(Page().ReadIdButton());
    // The ID joins the pane's text after a Read ID; before that the pane names chip and board
    // alone.
    EXPECT_EQ(window->BoardPane()->text(), "regmap256 on Simulated Bench (bench0), ID 00000000");
}

}  // namespace
