// The board a front end holds, from Hublane over the simulated bench, and
// the product reload that hands it to a fresh plug-in.
#include "omniburn/core/BridgeConnection.h"

#include <stdlib.h>

#include "tests/omniburn/core/HostFixture.h"

namespace {

class BridgeConnectionTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        setenv("HUBLANE_CONFIG", dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR
                                                          "/libBenchsim.so\nLog=hublane.log\n").c_str(), 1);
        setenv("BENCHSIM_CONFIG", dir.Write("Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\n"
                                                            "[Board0]\nChip=regmap256\nAddress=0x50\n").c_str(), 1);
    }
    void TearDown() override {
        HostTest::TearDown();
        unsetenv("HUBLANE_CONFIG");
        unsetenv("BENCHSIM_CONFIG");
    }
};

TEST_F(BridgeConnectionTest, AReloadedProductGetsTheNewBoard) {
    BridgeConnection connection;
    Product("P", "Slave=0x50\nIdRegister=0\nIdLength=2\n");
    StartWith("P");
    EXPECT_EQ(CountCalls("P", "Create board=no"), 1);

    ASSERT_NE(connection.Connect(0), nullptr);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.DevicePath(), dir.File("Board0.device"));
    host->SetBridgeBoard(connection.Board());
    EXPECT_EQ(host->GetBridgeBoard(), connection.Board());
    ASSERT_TRUE(host->ReloadProduct());
    EXPECT_EQ(CountCalls("P", "Create board=yes"), 1);
    ASSERT_TRUE(host->ReadId());
    EXPECT_EQ(view.LastStatus().text, "Read ID successfully");
    EXPECT_EQ(view.ChipId(), "0000");

    // The bench refuses a second connection to a board while one lasts, so
    // this one proves that Connect released the board it held.
    ASSERT_NE(connection.Connect(0), nullptr);
    host->SetBridgeBoard(connection.Board());
    ASSERT_TRUE(host->ReloadProduct());
    EXPECT_EQ(CountCalls("P", "Create board=yes"), 2);
    host.reset();
}

TEST_F(BridgeConnectionTest, NoBoardAtThatIndex) {
    BridgeConnection connection;
    EXPECT_EQ(connection.Connect(3), nullptr);
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(connection.DevicePath(), "");
    Start();
    EXPECT_FALSE(host->ReloadProduct()) << "no product selected";
}

TEST_F(BridgeConnectionTest, ForgettingARemovedBoardDropsItsPath) {
    BridgeConnection connection;
    ASSERT_NE(connection.Connect(0), nullptr);
    connection.Forget();
    EXPECT_EQ(connection.Board(), nullptr);
    EXPECT_EQ(connection.DevicePath(), "");
}

}  // namespace
