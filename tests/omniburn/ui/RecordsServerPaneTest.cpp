// The window with the line's records server: its sender thread sends each
// operation's record, and the status bar's pane says what waits and why.
#include "omniburn/ui/RecordsServerPane.h"
#include "tests/omniburn/ui/UiFixture.h"
#include "tests/support/PostgresServer.h"

namespace {

const char* kChip = "Capabilities=0x3F\nSlave=0x50\nIdRegister=0\nIdLength=4\nMemoryMap=Chip:0:64\n";

class WindowServer : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The workspace's file names the server here.
        unsetenv("OMNIBURN_RECORDS_SERVER");
        Product("Chip", kChip);
        server = std::make_unique<PostgresServer>();
        server->CreateDatabase("line");
    }
    std::string Pane() const { return window->ServerPane()->text().toStdString(); }
    std::string Sent() const { return server->Sql("SELECT count(*) FROM omniburn.records", "line"); }
    void ReadId() {
        Click(Page().ReadIdButton());
        WaitIdle();
    }

    std::unique_ptr<PostgresServer> server;
};

TEST_F(WindowServer, EachRecordIsSentAndThePaneSaysWhatWaits) {
    dir.Write("workspace/Workspace.ini", "[Records]\nServer=" + server->Url("line") + "\n");
    Open();
    ASSERT_TRUE(window->ServerPane()->HasServer());
    EXPECT_TRUE(window->ServerPane()->isVisible());
    Choose("Chip");
    ReadId();
    ASSERT_EQ(Status(), "Read ID successfully");
    ASSERT_TRUE(WaitFor([&] { return Pane() == "Server: all sent"; })) << Pane();
    EXPECT_EQ(Sent(), "1");

    server->Stop();
    ReadId();
    ReadId();
    ASSERT_TRUE(WaitFor([&] { return Pane() == "Server: 2 waiting"; }, 20000)) << Pane();
    EXPECT_EQ(Status(), "Read ID successfully") << "the operation's own result, as ever";
    ASSERT_TRUE(WaitFor([&] { return window->ServerPane()->toolTip().contains("No such file or directory"); }));
    EXPECT_TRUE(window->ServerPane()->toolTip().startsWith(QStringLiteral("records server postgresql://admin@/line")))
        << window->ServerPane()->toolTip().toStdString();

    server->Start();
    // The sender retries by itself; the next operation wakes it at once.
    ReadId();
    ASSERT_TRUE(WaitFor([&] { return Pane() == "Server: all sent"; }, 20000)) << Pane();
    EXPECT_EQ(Sent(), "4");
}

TEST_F(WindowServer, NoServerNoPane) {
    Open();
    EXPECT_FALSE(window->ServerPane()->HasServer());
    EXPECT_FALSE(window->ServerPane()->isVisible());
}

}  // namespace
