// The window's production records: a record of every operation it runs,
// the pass and fail counters of its Programs, and File › Records….
#include <QMenu>
#include <QMenuBar>

#include "omniburn/core/board/BridgeConnection.h"
#include "omniburn/ui/RecordsDlg.h"
#include "omniburn/ui/RecordsModel.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "omniburn/records/RecordTime.h"
#include "omniburn/records/RecordsStore.h"
#include "tests/support/RecordsDatabase.h"

namespace {

// The four ID bytes start at register 0, where the image's first bytes also go, so a Program
// changes the ID that the next operation reads.
const char* kChip = "Capabilities=0x3F\nSlave=0x50\nIdRegister=0\nIdLength=4\nMemoryMap=Chip:0:64\n";

// Runs operations through the real page and then reads the records file by itself, so the rows are
// checked apart from what the window shows. Both products describe the same chip and differ only
// in how Program ends.
class WindowRecords : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Product("Chip", kChip);
        // The block code -72 comes out as KV_MP_PROGRAM_FAILED, with ErrorMessage as its text. The
        // base string ends in a newline, so the added keys start on a line of their own.
        Product("Stuck", std::string(kChip) + "ProgramBlock=-72\nErrorMessage=cell stuck\n");
        image = dir.Write("image.bin", std::string(64, '\x5a'));
    }
    std::string RecordsFile() const { return workspace + "/records.sqlite"; }
    // Opens the file anew on each call, so it sees what has been written by then. The order by id
    // lets the tests take rows[0] as the first operation.
    std::vector<RecordsDatabase::Row> Rows() {
        RecordsDatabase db(RecordsFile());
        return db.Rows("SELECT * FROM records ORDER BY id");
    }
    void Program() {
        Click(Page().ProgramButton());
        WaitIdle();
    }
    // Goes through the menu bar as an operator would. It must stay void, because the ASSERT macros
    // return from it.
    void TriggerRecords() {
        QMenu* file = nullptr;
        // text() returns a copy, so removing the mnemonic's ampersand leaves the menu itself
        // unchanged.
        for (QAction* a : window->menuBar()->actions())
            if (a->text().remove('&') == "File") file = a->menu();
        ASSERT_NE(file, nullptr);
        QAction* records = nullptr;
        for (QAction* a : file->actions())
            if (a->text().remove('&') == "Records...") records = a;
        // The entry in the menu and the window's own accessor must be one object.
        ASSERT_EQ(records, window->RecordsAction());
        records->trigger();
        ASSERT_NE(window->RecordsWindow(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return window->RecordsWindow()->isVisible(); }));
    }
    // Counts the rows the current filters let through, not those in the file. The records window
    // must have been opened before.
    int Shown() { return window->RecordsWindow()->Model().rowCount(); }

    std::string image;
};

// One Program passes, one Read ID follows and one Program fails. All three must be in the file,
// but only the two Programs may move the counters.
TEST_F(WindowRecords, EveryOperationIsRecordedAndProgramsAreCounted) {
    Open();
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(), ::testing::EndsWith(": none yet"));
    Choose("Chip");
    Load(image);
    Program();
    ASSERT_EQ(Status(), "Program successfully");
    Click(Page().ReadIdButton());
    Choose("Stuck");
    Load(image);
    // Announced before the click, because the message box of a failed Program comes up while
    // Program() is still waiting.
    modals.ExpectMessage();
    Program();
    EXPECT_EQ(Status(), "Program failed (KV_MP_PROGRAM_FAILED): cell stuck");
    // One pass in two Programs is 50.0 %. Had Read ID been counted as a pass, it would be two in
    // three, 66.7 %.
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(),
                ::testing::EndsWith(": 1 passed, 1 failed, yield 50.0 %"))
        << "Read ID is no Program";

    const auto rows = Rows();
    // Must stop the test on a wrong count, since rows[0] to rows[2] are indexed below.
    ASSERT_EQ(rows.size(), 3u);
    const std::string board = BridgeConnection::ListBoards().lines.at(0);
    for (const auto& r : rows) {
        EXPECT_EQ(r.at("front_end"), "window");
        EXPECT_EQ(r.at("board_index"), "0");
        EXPECT_EQ(r.at("board"), board) << "the window's board, as the Board menu names it";
    }
    // The ID as each operation read it: the image's first bytes stand where the test chip keeps its ID.
    EXPECT_EQ(rows[0].at("chip_id"), "00000000");
    // The first Program recorded the ID from before its own write, hence the zeros above. It then
    // put 5A into registers 0 to 3, which both later operations read, Stuck included, as it uses
    // the same slave.
    EXPECT_EQ(rows[1].at("chip_id"), "5A5A5A5A");
    EXPECT_EQ(rows[2].at("chip_id"), "5A5A5A5A");
    EXPECT_EQ(rows[0].at("operation"), "Program");
    EXPECT_EQ(rows[0].at("product"), "Chip");
    EXPECT_EQ(rows[0].at("file_path"), image);
    // A SHA-256 is 32 bytes, so 64 hex digits; only the length is checked.
    EXPECT_EQ(rows[0].at("file_sha256").size(), 64u);
    EXPECT_EQ(rows[1].at("operation"), "Read ID");
    EXPECT_EQ(rows[2].at("result_name"), "KV_MP_PROGRAM_FAILED");
    // The column holds the messages as JSON text, so the brackets and quotes belong to the value.
    EXPECT_EQ(rows[2].at("messages"), "[\"cell stuck\"]");
    EXPECT_THAT(Trace(), ::testing::Contains(::testing::StartsWith("I2CW bus=0 slave=0x50 alen=1 reg=0x0 len=32 data=5a5a")))
        << "what the record says reached the board";
}

TEST_F(WindowRecords, ARecordThatIsNotWrittenIsSaidOnTheStatusLineInRed) {
    // Put there before the window opens. It needs content, because SQLite takes an empty file for
    // a new database.
    dir.Write("workspace/records.sqlite", std::string(2048, '~'));
    Open();
    Choose("Chip");
    Load(image);
    Program();
    // The operation's own result comes first and unchanged; the trouble with its record is added
    // behind it.
    EXPECT_EQ(Status(), "Program successfully \u2014 Program RECORD DEFERRED: records file " + RecordsFile() +
                            ": file is not a database (the file is damaged; it is left as it is) (kept in " +
                            RecordsFile() + ".spool until the file takes it)");
    EXPECT_EQ(StatusColour(), QColor(Qt::red));
    // The counts are the records file's: a file that cannot be read says so instead of counting.
    EXPECT_THAT(Page().CountersLabel()->text().toStdString(),
                ::testing::StartsWith("Counts: records file " + RecordsFile() + ": file is not a database"));
    EXPECT_EQ(Page().CountersLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The chip was still written: a records file that fails does not hold back the Program.
    EXPECT_THAT(Trace(), ::testing::Contains(::testing::StartsWith("I2CW bus=0 slave=0x50")));
}

// Filters are changed one after another on the same two records, so each count depends on the
// filters left set by the steps before it.
TEST_F(WindowRecords, TheRecordsWindowShowsTheFileWithItsFilters) {
    Open();
    TriggerRecords();
    CKVRecordsDlg& records = *window->RecordsWindow();
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(records.Summary()->text().toStdString(), "No records yet (" + RecordsFile() + ").");

    Choose("Chip");
    Load(image);
    Program();
    Choose("Stuck");
    Load(image);
    modals.ExpectMessage();
    Program();
    // No Refresh is clicked before this; the open window took in both records by itself.
    EXPECT_EQ(Shown(), 2) << "an open records window follows every operation";
    EXPECT_EQ(records.Summary()->text().toStdString(), "2 records in " + RecordsFile());
    const QAbstractItemModel& model = *records.Table()->model();
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "Status");
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), "Lot");
    // Rows run from oldest to newest, so the failed Program is row 1. Columns are addressed by
    // number here, so a column put in before these shifts the checks.
    EXPECT_EQ(model.data(model.index(1, 4)).toString(), "Program failed (KV_MP_PROGRAM_FAILED): cell stuck");
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), "Chip");

    records.FailedCheck()->setChecked(true);
    EXPECT_EQ(Shown(), 1);
    records.FailedCheck()->setChecked(false);
    records.ProductCombo()->setCurrentIndex(records.ProductCombo()->findText("Chip"));
    EXPECT_EQ(Shown(), 1);
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), "KV_MP_SUCCESS");
    // Entry 0 filters by no product, which is why both records are back below.
    records.ProductCombo()->setCurrentIndex(0);
    // A time counted back from now: both records are only moments old, so they fall within it.
    records.SinceEdit()->setText("1h");
    Click(records.RefreshButton());
    EXPECT_EQ(Shown(), 2);
    // Since still says 1h, so the two bounds leave no time between them.
    records.UntilEdit()->setText("2020-01-01");
    Click(records.RefreshButton());
    EXPECT_EQ(Shown(), 0);
    // Were the unreadable bound simply dropped, the two records would come back; the count of 0
    // shows that the old rows were kept.
    records.UntilEdit()->setText("someday");
    Click(records.RefreshButton());
    EXPECT_EQ(Shown(), 0) << "the rows of the last filter that could be read stay";
    EXPECT_TRUE(records.Summary()->text().startsWith("Until: 'someday' is not a time"))
        << records.Summary()->text().toStdString();
    EXPECT_EQ(records.Summary()->palette().color(QPalette::WindowText), QColor(Qt::red));
}

// At scale 2 the records window is fitted to a small screen after its
// rows are in: the newest row must still be in view, and stay there as new
// records come.
class RecordsOnASmallScreen : public WindowTest {
protected:
    // 1600 by 1000 device pixels at scale 2 leave 800 by 500 to lay the window out in.
    RecordsOnASmallScreen() : WindowTest({1600, 1000, 2}) {}
    void Store(int count) {
        RecordsStore store;
        ASSERT_TRUE(store.Open(workspace + "/records.sqlite"));
        for (int i = 0; i < count; ++i) {
            ProductionRecord record;
            // One second apart and all in the past: with 80 records the first is 80 seconds old
            // and the last one second, so a record made by the test itself is the newest.
            record.time = KVUtcTimeText(KVUtcNowMs() - (count - i) * 1000);
            record.station = "bench";
            record.frontEnd = "cli";
            record.operation = "Read ID";
            record.resultName = "KV_MP_SUCCESS";
            record.status = "Read ID successfully " + std::to_string(i);
            ASSERT_TRUE(store.Insert(record)) << store.Error();
        }
    }
    int Shown() { return window->RecordsWindow()->Model().rowCount(); }
    bool NewestInView() {
        QTableView* table = window->RecordsWindow()->Table();
        const QModelIndex newest = table->model()->index(table->model()->rowCount() - 1, 0);
        const QRect row = table->visualRect(newest);
        // The middle of the row decides, so a row cut slightly at the edge still counts as shown.
        return table->viewport()->rect().contains(row.center());
    }
};

TEST_F(RecordsOnASmallScreen, TheNewestRecordIsInView) {
    Product("Chip", kChip);
    // Stored before the window opens, so the table starts with more rows than the small screen can
    // show.
    Store(80);
    Open();
    window->OpenRecords();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->RecordsWindow()));
    // Fitting and scrolling may need further turns of the event loop after the window is exposed,
    // so the check is repeated for up to two seconds.
    EXPECT_TRUE(WaitFor([&] { return NewestInView(); }, 2000)) << "the newest of 80 rows is shown";
    Choose("Chip");
    Click(Page().ReadIdButton());
    ASSERT_EQ(Shown(), 81);
    EXPECT_TRUE(WaitFor([&] { return NewestInView(); }, 2000)) << "and the record of the operation just run";
}

}  // namespace
