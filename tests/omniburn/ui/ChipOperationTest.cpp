// A chip operation as the operator follows it, on a bench whose bus takes
// the time a real one would: the status line and the result area name the
// operation and count its time, the bar shows work going on until the
// plug-in reports, and the end says PASS or FAIL before any box.
#include <QMessageBox>

#include "tests/omniburn/core/image/TestQmf.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

// The test plug-in uses the bench's register-map chip as plain memory.
const std::string kChipProduct = "Capabilities=0x3F\nSlave=0x50\nIdRegister=0\nIdLength=4\n";

class SlowBench : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Bench("[Board0]\nChip=regmap256\nAddress=0x50\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n",
              "Timing=wire\n");
    }
    // 16 KiB the plug-in writes in 512 transfers of 32 bytes, each about 3 ms
    // on a 100 kHz bus: a Program of well over a second.
    std::string LongImage() { return dir.Write("long.bin", std::string(16384, '\x5A')); }
    bool BarDetermined() { return !Page().ProgressUnknown(); }
};

TEST_F(SlowBench, TheRunningOperationShowsItsNameItsTimeAndThatWorkGoesOn) {
    Product("Chip", kChipProduct);
    Open();
    Choose("Chip");
    Load(LongImage());
    Click(Page().ProgramButton());
    ASSERT_TRUE(Host().IsBusy());
    EXPECT_EQ(Status(), "Program\u2026 0:00") << "the old result gives way at once";
    EXPECT_EQ(Result(), "Program\u2026 | ");
    EXPECT_TRUE(Page().ProgressUnknown()) << "no report yet: work going on, how far unknown";
    EXPECT_FALSE(Page().ProgramButton()->isEnabled());

    ASSERT_TRUE(WaitFor([&] { return Status() == "Program\u2026 0:01" || !Host().IsBusy(); }));
    EXPECT_EQ(Status(), "Program\u2026 0:01") << "the time counts while the job runs";
    EXPECT_EQ(Page().ResultArea()->Duration()->text(), "0:01");
    EXPECT_TRUE(Page().ProgressUnknown()) << "the plug-in reports nothing, the bar claims nothing";

    WaitIdle();
    EXPECT_EQ(Status(), "Program successfully");
    EXPECT_EQ(Result(), "PASS | Program: Program successfully");
    EXPECT_EQ(Page().ResultArea()->VerdictColour(), QColor(0x1E, 0x8E, 0x3E));
    EXPECT_NE(Page().ResultArea()->Duration()->text(), "0:00") << "the duration of the whole Program";
    EXPECT_TRUE(BarDetermined());
    EXPECT_EQ(Page().ProgressBar()->value(), 100);
}

TEST_F(SlowBench, TheBarFollowsThePlugInOnceItReportsAndIsFullOnlyAtTheEnd) {
    const struct {
        const char* reported;
        int shown;
    } cases[] = {{"0.5", 50}, {"1", 99}};
    for (const auto& c : cases) {
        Product("Chip", kChipProduct + "Progress=" + c.reported + "\n");
        Open();
        Choose("Chip");
        Load(LongImage());
        Click(Page().ProgramButton());
        ASSERT_TRUE(WaitFor([&] { return BarDetermined() || !Host().IsBusy(); }));
        EXPECT_TRUE(Host().IsBusy()) << "the job had not ended yet";
        EXPECT_EQ(Page().ProgressBar()->value(), c.shown) << "reported " << c.reported;
        WaitIdle();
        EXPECT_EQ(Page().ProgressBar()->value(), 100);
        window.reset();
    }
}

TEST_F(SlowBench, ReadIdAndAutoDetectLeaveTheBarAlone) {
    Product("Chip", kChipProduct + "Progress=0.5\n");
    Open();
    Choose("Chip");
    Click(Page().ReadIdButton());
    EXPECT_EQ(Status(), "Read ID successfully");
    Click(Page().AutoDetectButton());
    EXPECT_EQ(Status(), "Detect ID successfully");
    EXPECT_TRUE(BarDetermined());
    EXPECT_EQ(Page().ProgressBar()->value(), 0);
}

TEST_F(WindowTest, AFailedIdCheckIsTheFailureOfTheOperationItStopped) {
    Product("Chip", "ID=ABCE\n");
    Open();
    Choose("Chip");
    WriteTestQmf(dir.File("image.qmf"), {{0, 16}}, "ABCD", {3});
    Load(dir.File("image.qmf"));
    std::string underTheBox;
    std::string box;
    modals.Expect([&](QWidget* dialog) {
        auto* message = static_cast<QMessageBox*>(dialog);
        underTheBox = Status() + " / " + Result();
        box = message->windowTitle().toStdString() + " / " + message->text().toStdString() + " / " +
              message->informativeText().toStdString();
        EXPECT_EQ(message->icon(), QMessageBox::Critical);
        message->accept();
    });
    Click(Page().ProgramButton());
    EXPECT_EQ(underTheBox, "Check ID failed (KV_MP_ID_MISMATCH) / FAIL | Program: Check ID failed (KV_MP_ID_MISMATCH) \u2014 "
                           "another chip than the file's: this chip reads ID ABCE");
    EXPECT_EQ(box, "Omniburn - Program / Check ID failed (KV_MP_ID_MISMATCH) / ID mismatsh: \nFile ID = ABCD\nDevice ID = ABCE"
                   "\n\nAnother chip than the file's: this chip reads ID ABCE.")
        << "the seed's text first, then what it means";
    EXPECT_EQ(CountCalls("Chip", "ProgramBlock"), 0);
}

}  // namespace
