// The window as a production station runs it: the log pane with every
// status line and message, station mode without a box after a success,
// one key for the product's sequence, and what is being burnt on the Main
// tab.
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableView>

#include "omniburn/ui/LogPane.h"
#include "omniburn/records/StationIdentity.h"
#include "omniburn/ui/StationSettings.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// Drives the real window on a simulated bench and checks what an operator would see, and what the
// log, settings and records keep. Each test writes its product files first, opens the window,
// chooses a product, loads an image and then presses a button or F9. The fixture's helpers return
// only when the worker is idle, so results can be read straight after. Products differ by the
// lines appended to the common ones, which script the test plug-in's answers. A box must be
// announced to the modal driver before the action that opens it, because an unannounced one fails
// the test on teardown.
const std::string kChip = "Capabilities=0x3F\nSlave=0x50\nIdRegister=0\nIdLength=4\n";
// Matches the Chip and Device lines that SetUp gives the bench: regmap256, and bench0 from
// devices/bench0. Change them together, since both the log checks and the board's name on the Main
// tab compare with this text.
const char* const kBoard = "regmap256 on Simulated Bench (bench0)";

// Replaces the base fixture's bench with one that also has a State file. The base SetUp has to run
// first: it creates the workspace and writes its own Benchsim.ini, which the Bench call here
// overwrites.
class Station : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Bench("[Board0]\nChip=regmap256\nAddress=0x50\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n");
        image = dir.Write("image.bin", std::string(64, '\x5a'));
    }
    CKVLogPane& LogPane() { return *Page().LogPane(); }
    // The log's lines as "board | operation | text".
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        for (const LogEntry& e : LogPane().Model()->Log().Entries())
            lines.push_back(e.board + " | " + e.operation + " | " + e.text);
        return lines;
    }
    // Finds the first entry with exactly this text. When there is none the test is marked failed,
    // and a static empty entry gives the returned reference something to refer to, so the caller's
    // next check can still run.
    const LogEntry& LogLine(const std::string& text) {
        for (const LogEntry& e : LogPane().Model()->Log().Entries())
            if (e.text == text) return e;
        static const LogEntry none{};
        ADD_FAILURE() << "no log line " << text;
        return none;
    }
    // Needs a product chosen and an image loaded, as Click insists on an enabled button. The press
    // only starts the job on the worker; without the wait, callers would read the result too
    // early.
    void Program() {
        Click(Page().ProgramButton());
        WaitIdle();
    }
    // F9, and the sequence to its end.
    void RunSequence() {
        // The shortcut belongs to the window, so it is made active before the key is sent.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_F9);
        // Both conditions matter: the host may be idle between two steps while the sequence still
        // has steps to go. If F9 starts nothing the wait ends at once, so callers must check the
        // result themselves.
        ASSERT_TRUE(WaitFor([&] { return !Page().SequenceRunning() && !Host().IsBusy(); }));
    }
    // Reads the records file afresh on each call and returns its rows in the order they were
    // written, such as "Program KV_MP_SUCCESS".
    std::vector<std::string> Recorded() {
        std::vector<std::string> rows;
        for (const auto& row : RecordsDatabase(Host().RecordsFile()).Rows("SELECT operation, result_name FROM records ORDER BY id"))
            rows.push_back(row.at("operation") + " " + row.at("result_name"));
        return rows;
    }

    std::string image;
};

TEST_F(Station, EveryStatusLineAndMessageIsALogLineWithItsTimeBoardOperationAndColour) {
    Product("Chip", kChip + "InfoMessage=wrote 64 bytes\n");
    // The doubled backslash puts a literal \n in the ini file, which the plug-in's message turns
    // into a line break. The status line then carries only "cell stuck", while the log gets "cell
    // stuck" and "at 0x10" as two entries.
    Product("Stuck", kChip + "ProgramBlock=-72\nErrorMessage=cell stuck\\nat 0x10\n");
    Open();
    Choose("Chip");
    Load(image);
    modals.ExpectMessage();
    Program();
    Choose("Stuck");
    Load(image);
    modals.ExpectMessage();
    Program();

    const std::string board = kBoard;
    // A superset check: other lines may be present and the order is not compared. The order
    // matters only for the last row, checked below.
    EXPECT_THAT(LogLines(), ::testing::IsSupersetOf({
                                "" + board + " | Connect | Connected: Simulated Bench | " + DeviceFile() +
                                    " | Benchsim | Korvane Simulated Bench, chip regmap256 (256-byte register map) | "
                                    "SIMULATED",
                                board + " | Load | Load file successfully",
                                board + " | Program | Program successfully",
                                board + " | Program | wrote 64 bytes",
                                board + " | Program | Program failed (KV_MP_PROGRAM_FAILED): cell stuck",
                                board + " | Program | cell stuck",
                                board + " | Program | at 0x10",
                            }));
    EXPECT_EQ(LogLine("Program successfully").outcome, LogOutcome::Passed);
    EXPECT_EQ(LogLine("cell stuck").outcome, LogOutcome::Failed);
    EXPECT_EQ(LogLine("Load file successfully").outcome, LogOutcome::Info);

    // The pane shows each line with its time, in its outcome's colour.
    CKVLogModel* model = LogPane().Model();
    // The message's lines are logged after the status line, so the second line of the failure's
    // message is the newest row.
    const int last = model->rowCount() - 1;
    EXPECT_EQ(model->data(model->index(last, CKVLogModel::TEXT), Qt::DisplayRole).toString(), "at 0x10");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(model->data(model->index(last, CKVLogModel::TIME), Qt::DisplayRole).toString())
                    .hasMatch());
    EXPECT_EQ(model->data(model->index(last, CKVLogModel::TEXT), Qt::ForegroundRole).value<QColor>(),
              QColor(0xC6, 0x28, 0x28));
    EXPECT_TRUE(window->LogDock()->isVisible());
    // The newest line is in view.
    QTableView* view = LogPane().View();
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(model->index(last, 0))));
}

TEST_F(Station, TheLogCopiesTheSelectedLinesOrAllAndSavesEveryLine) {
    Product("Chip", kChip);
    Open();
    Choose("Chip");
    Click(Page().ReadIdButton());
    Click(Page().ReadIdButton());
    const auto& entries = LogPane().Model()->Log().Entries();
    // Guarantees that entries[1], the row selected below, exists and is neither the first nor the
    // last, so copying one line cannot be mistaken for copying an end of the log.
    ASSERT_GE(entries.size(), 3u);
    QString all;
    for (const LogEntry& e : entries) all += QString::fromStdString(KVLogLine(e)) + '\n';

    LogPane().Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), all) << "without a selection: every line";
    QTableView* view = LogPane().View();
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->setFocus();
    QTest::keySequence(view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), KVLogLine(entries[1]) + "\n");

    // One row is still selected here, yet the file must hold every line. The expected text was
    // built before the copies, so this also shows that copying adds no line to the log.
    const std::string saved = dir.File("shift.txt");
    modals.ExpectFile(saved);
    Click(LogPane().SaveButton());
    EXPECT_EQ(TempDir::Read(saved), all.toStdString());
    QString error;
    // The folder does not exist, so saving must return false and give an error that names the
    // path.
    EXPECT_FALSE(LogPane().SaveTo(QString::fromStdString(dir.File("no/such/folder/log.txt")), error));
    EXPECT_TRUE(error.contains(QStringLiteral("no/such/folder"))) << error.toStdString();
}

TEST_F(UiTest, TheLogKeepsTheNewestLinesAndTellsItsViewWhatWent) {
    // Holds at most three lines. "a" and "b" fill two rows and the third text splits into three,
    // five in all, so the two oldest go and "c" becomes row 0. They leave as one range, "0-1",
    // announced before the removal as Qt views require.
    CKVLogModel model(3);
    std::vector<std::string> removed;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int first, int last) {
        removed.push_back(std::to_string(first) + "-" + std::to_string(last));
    });
    for (const char* text : {"a", "b", "c\nd\ne"}) model.Add({0, "", "Read ID", text, LogOutcome::Info});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, CKVLogModel::TEXT), Qt::DisplayRole).toString(), "c");
    EXPECT_EQ(removed, (std::vector<std::string>{"0-1"}));
}

// One row of the table of box rules. A box opens unless station mode is on and the operation
// either passed or failed with failure boxes turned off; boxOpens states that outcome for the
// other three flags.
struct BoxCase {
    const char* what;
    bool stationMode;
    bool failureBoxes;
    bool fails;
    bool boxOpens;
};

// GoogleTest finds this by the argument's type and prints the case's words instead of the struct's
// raw bytes.
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.what; }

class StationBoxes : public Station, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(StationBoxes, ASuccessOpensNoBoxInStationModeAndAFailureOneUnlessTurnedOff) {
    const BoxCase& c = GetParam();
    Product("Chip", kChip + (c.fails ? "ProgramBlock=-72\nErrorMessage=cell stuck\n" : "InfoMessage=wrote 64 bytes\n"));
    Open();
    // Triggering the action toggles it, so it is pressed only when the mode differs. Failure boxes
    // start switched on, so a single trigger turns them off.
    if (window->StationMode() != c.stationMode) window->StationModeAction()->trigger();
    if (!c.failureBoxes) window->FailureBoxesAction()->trigger();
    Choose("Chip");
    Load(image);
    // When no box should open none is announced, and one that opens anyway is caught by the
    // fixture's destructor. Pending being zero afterwards shows that an announced box did open.
    if (c.boxOpens) modals.ExpectMessage();
    Program();
    EXPECT_EQ(modals.Pending(), 0u);
    EXPECT_EQ(modals.Messages().size(), c.boxOpens ? 1u : 0u);
    // Whatever the box does, the pane and the log say it all.
    EXPECT_EQ(Result().substr(0, 4), c.fails ? "FAIL" : "PASS");
    const std::string message = c.fails ? "cell stuck" : "wrote 64 bytes";
    EXPECT_THAT(LogLines(), ::testing::Contains(std::string(kBoard) + " | Program | " + message));
}

INSTANTIATE_TEST_SUITE_P(Cases, StationBoxes, ::testing::Values(
    BoxCase{"outside station mode a success opens its box", false, true, false, true},
    BoxCase{"in station mode a success opens none", true, true, false, false},
    BoxCase{"in station mode a failure opens its box", true, true, true, true},
    BoxCase{"a line that turned failure boxes off in station mode", true, false, true, false},
    BoxCase{"outside station mode failure boxes cannot be turned off", false, false, true, true}),
    CaseName());

TEST_F(Station, StationModeIsKeptFromTheMenuButNotFromTheCommandLine) {
    Product("Chip", kChip);
    Open();
    EXPECT_FALSE(window->StationMode());
    EXPECT_EQ(window->StationModeAction()->text(), "&Station Mode");
    EXPECT_EQ(window->FailureBoxesAction()->text(), "Show a &Box When an Operation Fails");
    EXPECT_TRUE(window->FailureBoxesAction()->isChecked()) << "on by default";
    window->StationModeAction()->trigger();
    window->FailureBoxesAction()->trigger();
    // The first window is destroyed before the second opens, so the second can know the choices
    // only from the stored settings.
    window.reset();
    Open();
    EXPECT_TRUE(window->StationMode()) << "the window's settings keep it";
    EXPECT_TRUE(window->StationModeAction()->isChecked());
    EXPECT_FALSE(window->FailureBoxesAction()->isChecked());

    // Switches the stored setting back to off. Otherwise it would still be on from the earlier
    // trigger, and the last check could not tell whether SetStationMode had written it.
    window->StationModeAction()->trigger();
    window->SetStationMode(true, false);  // Omniburn --station
    EXPECT_TRUE(window->StationMode());
    EXPECT_FALSE(CKVStationSettings::StationMode()) << "the command line starts in it without keeping it";
}

TEST_F(Station, F9RunsProgramThenVerifyEachRecordedAndPassesAsOne) {
    Product("Chip", kChip);
    Open();
    Choose("Chip");
    EXPECT_FALSE(Page().SequenceButton()->isEnabled()) << "Program needs an image";
    Load(image);
    ASSERT_TRUE(Page().SequenceButton()->isEnabled());
    EXPECT_EQ(Page().SequenceButton()->toolTip(), "Program, Verify (F9)");
    EXPECT_EQ(Page().SequenceButton()->text(), "Run &Sequence");
    RunSequence();
    EXPECT_EQ(Result(), "PASS | Sequence: Program, Verify: all passed");
    // Exactly two rows: each step is recorded as its own operation and the sequence adds no row
    // for itself. Its overall verdict appears in the result pane and the log.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"Program KV_MP_SUCCESS", "Verify KV_MP_SUCCESS"}));
    EXPECT_EQ(CountCalls("Chip", "ProgramBlock"), 1);
    EXPECT_EQ(CountCalls("Chip", "VerifyBlock"), 1);
    EXPECT_THAT(LogLines(), ::testing::Contains(std::string(kBoard) + " | Sequence | PASS Program, Verify: all passed"));
    EXPECT_TRUE(Page().ProgramButton()->isEnabled()) << "the controls are back";
}

TEST_F(Station, TheSequenceStopsAtItsFirstFailedStep) {
    // The two values answer successive blank checks: the first passes and the second fails with
    // -75. BlankCheck must stand before [Station], or it would no longer belong to the plug-in's
    // section.
    Product("Chip", kChip + "BlankCheck=0,-75\n[Station]\nSequence=BlankCheck,Program,Verify\n");
    Open();
    Choose("Chip");
    Load(image);
    EXPECT_EQ(Page().SequenceButton()->toolTip(), "Blank Check, Program, Verify (F9)");
    RunSequence();
    EXPECT_EQ(Result(), "PASS | Sequence: Blank Check, Program, Verify: all passed");
    // The chip is no longer blank: the next one stops at once.
    RunSequence();
    EXPECT_EQ(Result(), "FAIL | Sequence: step 1 of 3: Blank check failed (KV_MP_BLANK_CHECK_FAILED)");
    EXPECT_EQ(Page().ResultArea()->VerdictColour(), QColor(0xC6, 0x28, 0x28));
    EXPECT_EQ(CountCalls("Chip", "ProgramBlock"), 1) << "only the first sequence programmed";
    // Three rows come from the first run and one from the second, which never reached Program or
    // Verify.
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"Blank Check KV_MP_SUCCESS", "Program KV_MP_SUCCESS", "Verify KV_MP_SUCCESS",
                                                    "Blank Check KV_MP_BLANK_CHECK_FAILED"}));
}

TEST_F(Station, ASequenceThatCannotRunIsNotOfferedAndSaysWhy) {
    Product("Typo", kChip + "[Station]\nSequence=Program,Dump\n");
    // These capabilities include Program but not Erase, so the sequence is refused for a step that
    // is spelled correctly but not offered.
    Product("NoErase", "Capabilities=0x05\n[Station]\nSequence=Erase,Program\n");
    Open();
    Choose("Typo");
    Load(image);
    EXPECT_FALSE(Page().SequenceButton()->isEnabled());
    EXPECT_THAT(Page().SequenceButton()->toolTip().toStdString(),
                ::testing::HasSubstr("names the unknown step \"Dump\""));
    Choose("NoErase");
    Load(image);
    EXPECT_FALSE(Page().SequenceButton()->isEnabled()) << "the plug-in offers no Erase";
    QTest::keyClick(window.get(), Qt::Key_F9);
    EXPECT_FALSE(Host().IsBusy());
}

TEST_F(Station, TheMainTabNamesTheImageBySizeAndDigestAndTheBoard) {
    Product("Chip", kChip);
    const std::string bytes(1234, '\x42');
    const std::string path = dir.Write("trim image.bin", bytes);
    // Computed here from the same bytes, independently of the window. The label shows the first 12
    // of its 64 hex digits, and the tooltip the full path and digest.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex());
    Open();
    EXPECT_EQ(Page().ImageIdentity()->text(), "No image loaded");
    EXPECT_EQ(Page().BoardIdentity()->text(), kBoard);
    EXPECT_TRUE(Page().SimulatedMark()->isVisible()) << "the bench's board is a simulation";
    Choose("Chip");
    Load(path);
    EXPECT_EQ(Page().ImageIdentity()->text(),
              QStringLiteral("trim image.bin \u00B7 1,234 bytes \u00B7 SHA-256 ") + digest.left(12) + QStringLiteral("\u2026"));
    EXPECT_EQ(Page().ImageIdentity()->toolTip(), QString::fromStdString(path) + QStringLiteral("\nSHA-256 ") + digest);
    Click(Page().ReadIdButton());
    // IdLength=4 means four ID bytes, shown as eight hex digits.
    EXPECT_EQ(Page().IdEdit()->text(), "00000000");

    Unplug();
    // The board is unplugged by a separate process, so the window learns of it only while events
    // are processed.
    ASSERT_TRUE(WaitFor([&] { return !window->IsConnected(); }));
    EXPECT_EQ(Page().BoardIdentity()->text(), "No board connected");
    EXPECT_FALSE(Page().SimulatedMark()->isVisible());
    EXPECT_FALSE(window->SimulatedPane()->isVisible());
}

TEST_F(Station, EveryRecordCarriesTheStationsFieldsAndItsCountsComeFromTheRecords) {
    Product("Chip", kChip);
    // Without an ErrorMessage the failure opens no box, so none is announced before Program.
    Product("Stuck", kChip + "ProgramBlock=-72\n");
    Open();
    EXPECT_EQ(Page().OperatorEdit()->text().toStdString(), KVOsUserName()) << "the login name until another is given";
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(), ::testing::EndsWith(": none yet"));
    Page().OperatorEdit()->setText("Ana");
    Page().LotEdit()->setText("L42");
    Page().WorkOrderEdit()->setText("WO-7");
    Choose("Chip");
    Load(image);
    Program();
    Choose("Stuck");
    Load(image);
    Program();
    RecordsDatabase db(Host().RecordsFile());
    for (const auto& row : db.Rows("SELECT lot, work_order, operator FROM records WHERE operation = 'Program'"))
        EXPECT_EQ(row.at("lot") + " " + row.at("work_order") + " " + row.at("operator"), "L42 WO-7 Ana");
    // One pass and one failure make 1 of 2, or 50.0 %. Both counts agree because both programmings
    // were made under lot L42. The label starts with a time that varies, hence the separate checks
    // of its start and end.
    const std::string counts = ": 1 passed, 1 failed, yield 50.0 %   \u00B7   Lot L42: 1 passed, 1 failed, yield 50.0 %";
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(), ::testing::EndsWith(counts));
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(), ::testing::StartsWith("Programmed since "));

    // A restart keeps the fields and the counts: both are the station's, not the window's.
    window.reset();
    Open();
    EXPECT_EQ(Page().LotEdit()->text(), "L42");
    EXPECT_EQ(Page().OperatorEdit()->text(), "Ana");
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(), ::testing::EndsWith(counts));

    // The first count starts again only when the operator confirms it; the lot's goes on.
    for (const bool confirm : {false, true}) {
        // Queued before the trigger because the question is modal and holds up the call until it
        // is answered. The first round answers No and the second Yes; the cast relies on the box
        // being a QMessageBox.
        modals.Expect([confirm](QWidget* box) {
            auto* question = static_cast<QMessageBox*>(box);
            question->button(confirm ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        window->ResetCountersAction()->trigger();
    }
    // Zero pending shows that the question was asked both times.
    EXPECT_EQ(modals.Pending(), 0u);
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(),
                ::testing::EndsWith(": none yet   \u00B7   Lot L42: 1 passed, 1 failed, yield 50.0 %"));
}

}  // namespace
