// The main window: its tabs, status bar, connection and device removal,
// closing, and the About box, through the real host, the test plug-in and
// the simulated bench.
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

#include <filesystem>

#include "omniburn/ui/AboutDlg.h"
#include "omniburn/ui/ReadAllDlg.h"
#include "omniburn/ui/StaticImageCtrl.h"
#include "shared/common/PackedVersion.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

using ::testing::ElementsAre;

// Opens the real window on a simulated bench and compares what it shows with two records kept
// outside it: the bench's trace of connects and disconnects, and the calls counted by the test
// plug-in. A test first writes its products and bench settings, then calls Open, which connects to
// the board, and then chooses a product, which loads its plug-in. Handlers for modal dialogs are
// queued before the action that raises them, because that action may not return until its dialog
// is closed. The version tests at the end call a static text function and need no window.
std::vector<std::string> TabTexts(QTabWidget* tabs) {
    return Texts(tabs->count(), [tabs](int i) { return tabs->tabText(i); });
}

TEST_F(WindowTest, StartsConnectedToBoardZeroWithTheMainTabAlone) {
    Open();
    EXPECT_TRUE(window->IsConnected());
    EXPECT_EQ(window->ConnectionPane()->text(), "Connected");
    EXPECT_EQ(window->Lamp()->ImagePath(), COmniburnDlg::LAMP_CONNECTED);
    EXPECT_FALSE(window->Lamp()->Image().isNull());
    EXPECT_EQ(window->Lamp()->size(), QSize(15, 15));
    EXPECT_EQ(window->DevicePath().toStdString(), DeviceFile());
    EXPECT_THAT(TabTexts(window->Tabs()), ElementsAre("Main"));
    EXPECT_EQ(window->Banner()->Image().size(), QSize(1000, 70));
    EXPECT_EQ(window->windowTitle(), "Omniburn");
    EXPECT_FALSE(window->FileEditorAction()->isEnabled());
    // ElementsAre matches the whole trace, so opening the window makes one connection and no other
    // traffic on the bench.
    EXPECT_THAT(Trace(), ElementsAre(::testing::StartsWith("CONNECT board=0 chip=regmap256")));
}

TEST_F(WindowTest, WithoutABoardTheLampSaysDisconnected) {
    // The configuration has to be in place before Open, since that is when the window connects.
    // The last argument lets it replace a value that is already set.
    setenv("BENCHSIM_CONFIG", dir.Write("Benchsim.ini", "[Main]\nBoardCount=0\n").c_str(), 1);
    Product("Alpha");
    Open();
    EXPECT_FALSE(window->IsConnected());
    EXPECT_EQ(window->ConnectionPane()->text(), "Disconnected");
    EXPECT_EQ(window->Lamp()->ImagePath(), COmniburnDlg::LAMP_DISCONNECTED);
    EXPECT_EQ(window->BridgeBoard(), nullptr);
    Choose("Alpha");
    // A missing board does not stop a product from being chosen: its plug-in is created once and
    // is told that there is no board.
    EXPECT_EQ(CountCalls("Alpha", "Create board=no"), 1);
}

TEST_F(WindowTest, APlugInWithTwoPagesGetsTwoTabsAfterMain) {
    Product("Paged", "PageTitles=Setting,Info\n");
    Product("Plain");
    Open();
    Choose("Paged");
    QTabWidget* tabs = window->Tabs();
    EXPECT_THAT(TabTexts(tabs), ElementsAre("Main", "Setting", "Info"));
    EXPECT_EQ(tabs->widget(0), &Page());
    EXPECT_EQ(tabs->widget(1)->windowTitle(), "Setting");
    EXPECT_EQ(tabs->currentIndex(), 0);

    // The operator looks at a page, then chooses another product: its pages go.
    tabs->setCurrentIndex(2);
    // The page is brought to the front first, so the unload below has to cope with a page that is
    // in use, not one that was hidden the whole time.
    EXPECT_TRUE(tabs->widget(2)->isVisible());
    // QPointer turns null when its widget is destroyed, which tells a deleted page from one that
    // was merely taken out of the tab bar.
    QPointer<QWidget> info = tabs->widget(2);
    Choose("Plain");
    EXPECT_THAT(TabTexts(tabs), ElementsAre("Main"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(info.isNull()) << "the plug-in deletes its pages when it is unloaded";
    EXPECT_EQ(CountCalls("Paged", "DestroyPages"), 1);

    // A second load has to build the pages anew; leftovers of the first load would show here as
    // extra or missing tabs.
    Choose("Paged");
    EXPECT_THAT(TabTexts(tabs), ElementsAre("Main", "Setting", "Info"));
}

TEST_F(WindowTest, ResultsStayInTheStatusPaneInTheirColourUntilTheNext) {
    // The ReadID values are used up call by call: the first click gets 0 and succeeds, the second
    // gets -74, which the status line names KV_MP_VERIFY_FAILED.
    Product("Alpha", "ReadID=0,-74\nID=ABC\nErrorMessage=chip said no\n");
    Open();
    Choose("Alpha");
    Click(Page().ReadIdButton());
    EXPECT_EQ(Status(), "Read ID successfully");
    EXPECT_EQ(StatusColour(), QColor(Qt::black));
    // Both repaints run at once and the pending events are drained after them, so whatever might
    // overwrite the status text has had its chance before the check.
    window->repaint();
    window->statusBar()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(Status(), "Read ID successfully") << "a repaint keeps the result";

    // Queued ahead of the click, because the failure's box runs its event loop inside that click;
    // without a handler the driver would reject the box and record it as unexpected.
    modals.ExpectMessage();
    Click(Page().ReadIdButton());
    EXPECT_EQ(Status(), "Read ID failed (KV_MP_VERIFY_FAILED): chip said no");
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    EXPECT_THAT(modals.Messages(), ElementsAre("chip said no"));
    // A failure looks like one: the critical icon, the operation and its failure over the plug-in's text.
    EXPECT_THAT(modals.Icons(), ElementsAre(QMessageBox::Critical));
    EXPECT_THAT(modals.Headings(), ElementsAre("Read ID failed (KV_MP_VERIFY_FAILED)"));
    EXPECT_THAT(modals.Titles(), ElementsAre("Omniburn - Read ID"));
}

TEST_F(WindowTest, ClosingIsRefusedWhileAJobRunsAndWorksAfterIt) {
    Product("Alpha", "MemoryMap=Code:0:32\n");
    Open();
    Choose("Alpha");
    // The three flags start as the opposite of what is expected, so the test also fails if the
    // viewer never opens and the handler never runs.
    bool closedDuringJob = true;
    bool connectedDuringJob = true;
    bool connectOffered = true;
    // The viewer is open on the worker's behalf: the job is still running.
    modals.Expect([&](QWidget* viewer) {
        connectOffered = window->ConnectAction()->isEnabled();
        // Connect is called directly because triggering a disabled action does nothing; this way
        // the method's own refusal is tested and not just the greyed menu item.
        connectedDuringJob = window->Connect();
        closedDuringJob = window->close();
        // Accepting the viewer lets the job finish. Until then WaitIdle below would keep waiting.
        static_cast<QDialog*>(viewer)->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    EXPECT_FALSE(closedDuringJob);
    EXPECT_FALSE(connectedDuringJob) << "a new connection would pull the board from under the job";
    EXPECT_FALSE(connectOffered);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Status(), "Read successfully");
    EXPECT_TRUE(window->ConnectAction()->isEnabled());

    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(CountCalls("Alpha", "Release"), 1) << "closing unloads the plug-in";
}

TEST_F(WindowTest, ConnectReleasesTheHeldBoardAndReloadsTheProduct) {
    Product("Alpha");
    Open();
    Choose("Alpha");
    window->ConnectAction()->trigger();
    EXPECT_TRUE(window->IsConnected());
    const std::vector<std::string> trace = Trace();
    // The size is asserted before the elements are indexed. Three lines in this order mean the old
    // board is let go before the new one is opened.
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_THAT(trace[0], ::testing::StartsWith("CONNECT board=0"));
    EXPECT_EQ(trace[1], "DISCONNECT => 0");
    EXPECT_THAT(trace[2], ::testing::StartsWith("CONNECT board=0"));
    EXPECT_EQ(CountCalls("Alpha", "Create board=yes"), 2) << "a fresh plug-in gets the new board";
    // Two plug-ins were created, one by Choose and one by the reload, but one was released: the
    // second is still loaded.
    EXPECT_EQ(CountCalls("Alpha", "Release"), 1);
    // The host behind the page must be given the new board too, or its jobs would go on using the
    // handle that was just released.
    EXPECT_EQ(Host().BridgeBoard(), window->BridgeBoard());
}

TEST_F(WindowTest, DeviceBoardListsTheBoardsAndConnectsTheOneChosen) {
    // Both boards write to the same trace file, so the order of connects and disconnects across
    // the two can be checked in one list further down.
    setenv("BENCHSIM_CONFIG",
           dir.Write("Benchsim.ini", "[Main]\nBoardCount=2\nLog=bench.log\n"
                                     "[Board0]\nChip=regmap256\nTrace=trace.txt\nDevice=devices/bench0\n"
                                     "[Board1]\nChip=regmap256\nTrace=trace.txt\nDevice=devices/bench1\n")
               .c_str(),
           1);
    Product("Alpha");
    Open();
    Choose("Alpha");
    QMenu* boards = window->BoardMenu();
    ASSERT_NE(boards, nullptr);
    // The signal is raised by hand to fill the menu without popping it up.
    emit boards->aboutToShow();
    // Listed off the window's thread; meanwhile the menu says so.
    ASSERT_EQ(boards->actions().size(), 1);
    EXPECT_EQ(boards->actions()[0]->text(), "Looking for bridge boards...");
    EXPECT_FALSE(boards->actions()[0]->isEnabled());
    // The count goes from the one placeholder to two entries when the background listing arrives,
    // so waiting for two cannot succeed too early.
    ASSERT_TRUE(WaitFor([&] { return boards->actions().size() == 2; }));
    const QList<QAction*> entries = boards->actions();
    ASSERT_EQ(entries.size(), 2);
    // The chip and a short name lead; the path and the rest are the tooltip.
    EXPECT_EQ(entries[0]->text(), "&0: SIMULATED: regmap256 on Simulated Bench (bench0)");
    EXPECT_EQ(entries[1]->text(), "&1: SIMULATED: regmap256 on Simulated Bench (bench1)");
    EXPECT_EQ(entries[0]->toolTip().toStdString(),
              "Simulated Bench | " + dir.File("devices/bench0") +
                  " | Benchsim | Korvane Simulated Bench, chip regmap256 (256-byte register map) | SIMULATED");
    EXPECT_TRUE(boards->toolTipsVisible());
    // The check mark shows the board in use, which is board 0 from Open until the other entry is
    // triggered.
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_FALSE(entries[1]->isChecked());

    entries[1]->trigger();
    EXPECT_EQ(window->BoardIndex(), 1);
    EXPECT_TRUE(window->IsConnected());
    EXPECT_EQ(window->DevicePath().toStdString(), dir.File("devices/bench1"));
    EXPECT_EQ(CountCalls("Alpha", "Create board=yes"), 2) << "a fresh plug-in gets the chosen board";
    // Connect keeps to the chosen board.
    window->ConnectAction()->trigger();
    EXPECT_EQ(window->DevicePath().toStdString(), dir.File("devices/bench1"));
    // Five lines for three connections: Open, the menu choice and Connect. A disconnect stands
    // between each pair, so two boards are never held at once.
    EXPECT_THAT(Trace(), ElementsAre(::testing::StartsWith("CONNECT board=0"), "DISCONNECT => 0",
                                     ::testing::StartsWith("CONNECT board=1"), "DISCONNECT => 0",
                                     ::testing::StartsWith("CONNECT board=1")));
    // Showing the menu again lists the boards afresh, and the mark must now be on the second one.
    emit boards->aboutToShow();
    ASSERT_TRUE(WaitFor([&] { return boards->actions().size() == 2; }));
    EXPECT_TRUE(boards->actions()[1]->isChecked());
}

TEST_F(WindowTest, RemovingTheBoardsDeviceShowsDisconnectedOtherDevicesChangeNothing) {
    Product("Alpha");
    Open();
    Choose("Alpha");
    // Kept for comparing addresses after the unplug; the test does not call through it.
    IKVBridgeBoard* board = window->BridgeBoard();

    // A removal notice with another device's path is passed straight to the window, which must
    // compare it with its own path before acting.
    window->OnDeviceRemoved(QStringLiteral("/dev/bus/usb/001/007"));
    const std::string neighbour = dir.Write("devices/another", "");
    std::filesystem::remove(neighbour);
    // That nothing happens cannot be waited for as a condition, so a fixed pause gives a notice
    // about the removed neighbour time to arrive.
    QTest::qWait(100);
    EXPECT_TRUE(window->IsConnected());
    EXPECT_EQ(window->ConnectionPane()->text(), "Connected");

    // The bench's unplug takes the device file away, as a USB node goes.
    Unplug();
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }));
    EXPECT_EQ(window->ConnectionPane()->text(), "Disconnected");
    EXPECT_EQ(window->Lamp()->ImagePath(), COmniburnDlg::LAMP_DISCONNECTED);
    EXPECT_TRUE(window->DevicePath().isEmpty());
    EXPECT_EQ(window->BridgeBoard(), nullptr);
    EXPECT_EQ(Host().BridgeBoard(), board) << "the page keeps its handle until the next Connect";
    // Removal changes what the window shows but does not disconnect the board, because the page
    // may still be holding the handle.
    EXPECT_THAT(Trace(), ::testing::Not(::testing::Contains("DISCONNECT => 0")));

    window->ConnectAction()->trigger();
    EXPECT_TRUE(window->IsConnected());
    EXPECT_EQ(window->ConnectionPane()->text(), "Connected");
    EXPECT_TRUE(std::filesystem::exists(DeviceFile()));
}

TEST_F(WindowTest, MenusOfferConnectFileEditorPropertiesAndAbout) {
    Open();
    QStringList menus;
    for (QAction* action : window->menuBar()->actions()) menus << action->text();
    // Each with its mnemonic, so that the keyboard reaches every command.
    EXPECT_EQ(menus, QStringList({"&Device", "&File", "Vie&w", "&Help"}));
    EXPECT_EQ(window->ConnectAction()->text(), "&Connect");
    EXPECT_EQ(window->BoardMenu()->title(), "&Board");
    EXPECT_EQ(window->FileEditorAction()->text(), "File &Editor");
    EXPECT_EQ(window->PropertiesAction()->text(), "&Properties...");
    EXPECT_EQ(window->AboutAction()->text(), "&About Omniburn...");
    EXPECT_EQ(window->ConnectAction()->shortcut(), QKeySequence("Ctrl+K"));
    EXPECT_EQ(window->FileEditorAction()->shortcut(), QKeySequence("Ctrl+E"));

    std::string version;
    // The handler runs inside the trigger below and copies the text out, since the dialog may be
    // gone by the time of the comparison.
    modals.Expect([&](QWidget* dialog) {
        version = dialog->windowTitle().toStdString() + " " +
                  static_cast<CAboutDlg*>(dialog)->VersionLabel()->text().toStdString();
        static_cast<QDialog*>(dialog)->accept();
    });
    window->AboutAction()->trigger();
    EXPECT_EQ(version, "About Omniburn 1.0.0");
}

// A packed version's source text with four decimal parts, and the text the About box makes of it.
struct VersionCase {
    const char* text;
    const char* shown;
};

class AboutVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(AboutVersion, ShowsThreeHexadecimalParts) {
    EXPECT_EQ(CAboutDlg::VersionText(KVPackVersion(GetParam().text)).toStdString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Versions, AboutVersion,
                         ::testing::Values(VersionCase{"1.2.5.0", "1.2.5"}, VersionCase{"10.0.3.9", "A.0.3"},
                                           VersionCase{"2.0.4.7", "2.0.4"}));

}  // namespace
