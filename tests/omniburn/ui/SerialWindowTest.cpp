// A numbered product in the window: the station's next serial on the Main
// tab, each chip's serial in the result pane, the log and the Records table.
#include <QTableView>

#include <fstream>

#include "omniburn/ui/LogPane.h"
#include "omniburn/ui/RecordsDlg.h"
#include "omniburn/ui/RecordsModel.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

// Adds numbering to a demo product, with a range of only ten serials so that the count left is
// easy to follow.
class SerialWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        UseDemoWorkspace();
        // Appended to the product's file; the leading newline keeps the section header off the
        // last line already there.
        std::ofstream(workspace + "/ProductList/AC912x OTP.ini", std::ios::app)
            << "\n[Serial]\nAddress=0x1F00\nLength=8\nFormat=ascii-dec\nPrefix=SN\nFirst=41\nLast=50\n";
    }
    // Wants the exact text under the Program operation; the same words logged by another operation
    // do not count.
    bool Logged(const std::string& text) {
        for (const LogEntry& e : Page().LogPane()->Model()->Log().Entries())
            if (e.operation == "Program" && e.text == text) return true;
        return false;
    }
};

TEST_F(SerialWindow, ShowsTheNextSerialAndEachChipsOwn) {
    Open();
    EXPECT_FALSE(Page().NextSerialLabel()->isVisible()) << "no product, nothing numbered";
    Choose("AC912x OTP");
    EXPECT_TRUE(Page().NextSerialLabel()->isVisible());
    // Serials 41 to 50 are ten. Length 8 less the two letters of the prefix leaves six digits,
    // hence SN000041.
    EXPECT_EQ(Page().NextSerialLabel()->text(), "Next serial: SN000041 (10 left)");

    Load(workspace + "/samples/AC912x.qmf");
    modals.ExpectMessage();
    Click(Page().ProgramButton());
    WaitIdle();
    EXPECT_EQ(Status(), "Program successfully");
    EXPECT_EQ(Page().ResultArea()->Serial()->text(), "Serial SN000041");
    EXPECT_TRUE(Logged("Serial SN000041"));
    EXPECT_EQ(Page().NextSerialLabel()->text(), "Next serial: SN000042 (9 left)");

    window->OpenRecords();
    CKVRecordsDlg& records = *window->RecordsWindow();
    ASSERT_TRUE(WaitFor([&] { return records.Model().rowCount() >= 1; }));
    const CKVRecordsModel& model = records.Model();
    int column = -1;
    // Found by its heading, so the column may move.
    for (int c = 0; c < model.columnCount(); ++c)
        if (model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == "Serial") column = c;
    ASSERT_GE(column, 0);
    // The table holds the bare number 41, without prefix or zeros.
    EXPECT_EQ(model.data(model.index(model.rowCount() - 1, column), Qt::DisplayRole).toLongLong(), 41);

    Choose("PM4631 Online");
    EXPECT_FALSE(Page().NextSerialLabel()->isVisible());
}

}  // namespace
