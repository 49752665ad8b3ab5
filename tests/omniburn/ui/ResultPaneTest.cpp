// The result pane as an operator reads it from two metres: PASS or FAIL
// in letters three times the body text, on green or red with its icon, the
// operation, its reason in plain words and its duration; "Ready" again as
// soon as the image, the product, the board or the connection changes. And
// what stands beside it: the bar (never full beside a failure), the status
// line (never saying other than the lamp) and Auto Detect (never offered
// without a board).
#include <QFontMetrics>

#include "tests/omniburn/core/image/TestQmf.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// A std::string, so that products can add keys with +. It ends in a newline to keep those keys on
// their own lines.
const std::string kChip = "Capabilities=0x3F\nSlave=0x50\nIdRegister=0\nIdLength=4\n";

// Sets up one simulated board and products that differ only in name or in how Program ends, so
// that a change in the pane comes from the step under test and not from the chip.
class ResultPane : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Bench("[Board0]\nChip=regmap256\nAddress=0x50\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n");
        Product("Chip", kChip);
        Product("Other", kChip);
        Product("Stuck", kChip + "Progress=0.5\nProgramBlock=-72\nErrorMessage=cell stuck\n");
        image = dir.Write("image.bin", std::string(64, '\x5a'));
    }
    CKVJobResultArea& Pane() { return *Page().ResultArea(); }
    void Program() {
        Click(Page().ProgramButton());
        WaitIdle();
    }
    // Brings the pane to PASS as a starting point. Only the first four characters are compared,
    // because Result() goes on with the operation and its reason.
    void Passed() {
        Program();
        ASSERT_EQ(Result().substr(0, 4), "PASS");
    }
    // Reads the count from the records file itself, so it also shows when an operation that should
    // not have run left a record.
    int Records() { return std::stoi(RecordsDatabase(Host().RecordsFile()).Value("SELECT count(*) FROM records")); }

    std::string image;
};

// Checks the idle pane first, then a pass and a failure in the same window, so the second verdict
// has to replace the first.
TEST_F(ResultPane, PassAndFailAreThreeTimesTheBodyTextOnTheirColourWithTheirIcon) {
    Open();
    EXPECT_EQ(Result(), "Ready | ");
    EXPECT_FALSE(Pane().Icon()->isVisible());
    const QFontMetrics body(Pane().font());
    const QFontMetrics verdict(Pane().Verdict()->font());
    // Capital height is what the eye reads at a distance, so that is held to the full factor of
    // three.
    EXPECT_GE(verdict.capHeight(), 3 * body.capHeight());
    // The line height gets a tenth of slack: with a body line of 20 pixels, 3 * 20 * 9 / 10 asks
    // for 54 instead of 60.
    EXPECT_GE(verdict.height(), 3 * body.height() * 9 / 10) << "the line it takes is that large too";
    EXPECT_GE(Pane().width(), Page().ProgramButton()->width() * 3) << "across the page, under all the buttons";

    Choose("Chip");
    Load(image);
    Program();
    EXPECT_EQ(Result(), "PASS | Program: Program successfully");
    EXPECT_EQ(Pane().VerdictColour(), QColor(0x1E, 0x8E, 0x3E));
    EXPECT_TRUE(Pane().Icon()->isVisible());
    EXPECT_EQ(Pane().Icon()->height(), verdict.height());
    EXPECT_EQ(Pane().Duration()->text(), "0:00");

    Choose("Stuck");
    Load(image);
    modals.ExpectMessage();
    Program();
    EXPECT_EQ(Result(), "FAIL | Program: Program failed (KV_MP_PROGRAM_FAILED): cell stuck");
    EXPECT_EQ(Pane().VerdictColour(), QColor(0xC6, 0x28, 0x28));
    EXPECT_TRUE(Pane().Icon()->isVisible());
}

// The same failure is read at two widths: whole on at most two lines at first, then cut with an
// ellipsis once the window is narrow.
TEST_F(ResultPane, TheReasonTakesTwoLinesAtMostAndIsWholeInItsTooltip) {
    // The block code -2 is reported as KV_BB_DEVICE_NOT_RUNNING, for which the pane has a plain
    // explanation of its own.
    Product("Gone", kChip + "ProgramBlock=-2\nErrorMessage=I2C write of 32 bytes to slave 0x50 failed (board code -2)\n");
    Open();
    Choose("Gone");
    Load(image);
    modals.ExpectMessage();
    Program();
    // The code, then what it means; the plug-in's own line is in the log and the box.
    const std::string reason = "Program failed (KV_BB_DEVICE_NOT_RUNNING) \u2014 the board was unplugged during Program: "
                               "this chip may be partly programmed; do not use it";
    EXPECT_EQ(Pane().Reason().toStdString(), reason);
    // The status line keeps the plug-in's message, which the pane replaces by the explanation.
    EXPECT_THAT(Status(), ::testing::HasSubstr("I2C write of 32 bytes"));
    // The label's text carries its line breaks as newline characters, so splitting it gives the
    // lines as laid out.
    const auto lines = [&] { return Pane().ReasonLabel()->text().split(QLatin1Char('\n')); };
    const auto fits = [&] {
        // Measured with the label's own font and its present width, so the same check serves
        // before and after the resize.
        for (const QString& line : lines())
            if (Pane().ReasonLabel()->fontMetrics().horizontalAdvance(line) > Pane().ReasonLabel()->width()) return false;
        return true;
    };
    EXPECT_LE(lines().size(), 2);
    EXPECT_TRUE(fits());
    // simplified() turns the line break into a space, which makes the laid out text comparable
    // with the reason in one piece.
    EXPECT_EQ(Pane().ReasonLabel()->text().simplified().toStdString(), reason) << "the whole reason at this width";
    // The text is laid out again only after the resize has been handled, hence the wait for the
    // ellipsis.
    window->resize(380, window->height());
    ASSERT_TRUE(WaitFor([&] { return Pane().ReasonLabel()->text().endsWith(QStringLiteral("\u2026")); }));
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(fits());
    EXPECT_EQ(Pane().ReasonLabel()->toolTip().toStdString(), reason);
}

// Calls KVFitLines directly, with widths taken from the font in use, so the result does not depend
// on which font the machine has.
TEST_F(UiTest, TextLaidOutOnLinesIsCutOnlyOnTheLast) {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("one two three four five six seven eight nine ten");
    // Room for about three words a line: ten words cannot fit on two such lines, so the second
    // must be cut.
    const int width = metrics.horizontalAdvance(QStringLiteral("one two three "));
    const QStringList two = KVFitLines(text, font, width, 2).split(QLatin1Char('\n'));
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(text.startsWith(two[0])) << two[0].toStdString();
    EXPECT_TRUE(two[1].endsWith(QStringLiteral("\u2026")));
    for (const QString& line : two) EXPECT_LE(metrics.horizontalAdvance(line), width);
    EXPECT_EQ(KVFitLines(QStringLiteral("short"), font, width, 2), "short");
    // Ten pixels more than the text needs: it comes back unchanged, with neither a break nor an
    // ellipsis.
    EXPECT_EQ(KVFitLines(text, font, metrics.horizontalAdvance(text) + 10, 2), text);
}

// Each change starts from a fresh PASS with a full bar, and both must be gone right after it.
TEST_F(ResultPane, AChangedImageProductBoardOrConnectionLeavesNoOldResult) {
    Open();
    Choose("Chip");
    Load(image);
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"another image", [&] { Load(dir.Write("other.bin", std::string(64, '\x11'))); }},
        {"another product", [&] { Choose("Other"); }},
        {"a new connection", [&] { window->ConnectAction()->trigger(); }},
        {"another board", [&] { window->ConnectBoard(0); }},
    };
    for (const auto& c : changes) {
        // A change before this one may have dropped the image. The product may be Other by now,
        // which passes just the same, as it has the same description as Chip.
        if (!Host().FileLoaded()) Load(image);
        Passed();
        // Makes sure there is something to clear; otherwise the 0 below would prove nothing.
        ASSERT_EQ(Page().ProgressBar()->value(), 100);
        c.make();
        EXPECT_EQ(Result(), "Ready | ") << c.change;
        EXPECT_EQ(Page().ProgressBar()->value(), 0) << c.change;
    }
}

// Covers a failure before the job starts and one in the middle of it, since they leave the bar in
// different states.
TEST_F(ResultPane, EveryFailureLeavesTheBarEmpty) {
    Product("Mismatch", kChip + "ID=FFFF\n");
    const std::string qmf = dir.File("image.qmf");
    WriteTestQmf(qmf, {{0, 16}}, "ABCD", {3});
    Open();
    Choose("Chip");
    Load(image);
    Passed();
    ASSERT_EQ(Page().ProgressBar()->value(), 100);
    // The ID check fails before any job: the last full bar must not stand beside FAIL.
    Choose("Mismatch");
    Load(qmf);
    modals.ExpectMessage();
    Program();
    EXPECT_EQ(Result().substr(0, 4), "FAIL");
    EXPECT_EQ(Page().ProgressBar()->value(), 0);

    // The plug-in moved the bar halfway before its block failed.
    Choose("Stuck");
    Load(image);
    modals.ExpectMessage();
    Program();
    EXPECT_EQ(Page().ProgressBar()->value(), 0);
    // A value of 0 alone is not enough: the bar must not be left showing unknown progress either.
    EXPECT_FALSE(Page().ProgressUnknown());
}

// The removal is noticed some time after the unplugging, so it is waited for; the reconnect is
// complete when trigger() returns and is checked at once.
TEST_F(ResultPane, TheStatusLineSaysWhatTheLampSaysAfterAnUnplugAndAReconnect) {
    Open();
    Choose("Chip");
    Unplug();
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }));
    EXPECT_EQ(Status(), "The bridge board was removed; Device > Connect connects it again");
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    window->ConnectAction()->trigger();
    ASSERT_TRUE(window->IsConnected());
    EXPECT_EQ(window->ConnectionPane()->text(), "Connected");
    EXPECT_EQ(Status(), "") << "no word of the removal stays beside a green lamp";
}

TEST_F(ResultPane, AutoDetectWaitsForABoardAndSaysWhy) {
    Open();
    Choose("Chip");
    EXPECT_TRUE(Page().AutoDetectButton()->isEnabled());
    EXPECT_EQ(Page().AutoDetectButton()->toolTip(), "");
    // Leaves a record in the file first, so the count has something to start from.
    Click(Page().ReadIdButton());
    const int records = Records();
    Unplug();
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }));
    EXPECT_FALSE(Page().AutoDetectButton()->isEnabled());
    EXPECT_EQ(Page().AutoDetectButton()->toolTip(), "Auto Detect needs a connected bridge board: the bridge board was removed");
    // The keyboard shortcut must not get past the disabled button.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::AltModifier);
    // Chip is product 0, so a detection that had run and changed the choice would show here.
    EXPECT_EQ(Host().SelectedProduct(), 0) << "the product in use stays";
    EXPECT_EQ(Records(), records) << "nothing ran, nothing is recorded";
    window->ConnectAction()->trigger();
    EXPECT_TRUE(Page().AutoDetectButton()->isEnabled());
    EXPECT_EQ(Page().AutoDetectButton()->toolTip(), "");
}

// Built on WindowTest, because the ResultPane fixture sets up a board. The configuration without
// boards must be in place before Open(), which is when the window looks for one.
TEST_F(WindowTest, WithoutABoardAutoDetectIsNotOffered) {
    setenv("BENCHSIM_CONFIG", dir.Write("Benchsim.ini", "[Main]\nBoardCount=0\n").c_str(), 1);
    Product("Alpha");
    Open();
    ASSERT_FALSE(window->IsConnected());
    EXPECT_FALSE(Page().AutoDetectButton()->isEnabled());
    // Only the start is fixed, as the reason after the colon depends on why there is no board.
    EXPECT_TRUE(Page().AutoDetectButton()->toolTip().startsWith(QStringLiteral("Auto Detect needs a connected bridge board: ")));
}

}  // namespace
