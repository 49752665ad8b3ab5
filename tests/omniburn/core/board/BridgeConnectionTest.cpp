// The board a front end holds, from Hublane over the simulated bench, and
// the product reload that hands it to a fresh plug-in.
#include "omniburn/core/board/BridgeConnection.h"

#include <stdlib.h>
#include <unistd.h>

#include "tests/omniburn/core/HostFixture.h"
#include "tests/support/CaseName.h"

namespace {

// Points Hublane and the simulated bench at configuration files in the test's own folder before a
// test connects. The bench offers a single board, so 0 is the only index that can succeed.
class BridgeConnectionTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // setenv copies its text, so the temporary string holding the path may end with this
        // statement.
        setenv("HUBLANE_CONFIG", dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR
                                                          "/libBenchsim.so\nLog=hublane.log\n").c_str(), 1);
        setenv("BENCHSIM_CONFIG", dir.Write("Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\n"
                                                            "[Board0]\nChip=regmap256\nAddress=0x50\n").c_str(), 1);
    }
    void TearDown() override {
        // The base is torn down while the variables are still set. Removing them afterwards keeps
        // later tests in the same process from picking up paths into this test's folder.
        HostTest::TearDown();
        unsetenv("HUBLANE_CONFIG");
        unsetenv("BENCHSIM_CONFIG");
    }
};

TEST_F(BridgeConnectionTest, AReloadedProductGetsTheNewBoard) {
    BridgeConnection connection;
    Product("P", "Slave=0x50\nIdRegister=0\nIdLength=2\n");
    StartWith("P");
    // Started before any board is connected, so the first plug-in is created without one; the
    // count after the reload is measured against this.
    EXPECT_EQ(CountCalls("P", "Create board=no"), 1);

    ASSERT_NE(connection.Connect(0), nullptr);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(connection.DevicePath(), dir.File("Board0.device"));
    host->SetBridgeBoard(connection.Board());
    EXPECT_EQ(host->Manager().GetBridgeBoard(), connection.Board());
    // SetBridgeBoard alone changes what the manager answers. The reload creates a fresh plug-in,
    // and its Create call shows that it found the board.
    ASSERT_TRUE(host->ReloadProduct());
    EXPECT_EQ(CountCalls("P", "Create board=yes"), 1);
    ASSERT_TRUE(host->ReadId());
    EXPECT_EQ(view.LastStatus().text, "Read ID successfully");
    // IdLength=2 reads two bytes, both zero here, which print as four hex digits.
    EXPECT_EQ(view.ChipId(), "0000");

    // The bench refuses a second connection to a board while one lasts, so
    // this one proves that Connect released the board it held.
    ASSERT_NE(connection.Connect(0), nullptr);
    host->SetBridgeBoard(connection.Board());
    ASSERT_TRUE(host->ReloadProduct());
    EXPECT_EQ(CountCalls("P", "Create board=yes"), 2);
    // The plug-in was created with a board that connection holds. As a local, connection would end
    // before the fixture's host, so the host has to go first.
    host.reset();
}

TEST_F(BridgeConnectionTest, NoBoardAtThatIndex) {
    BridgeConnection connection;
    EXPECT_EQ(connection.Connect(3), nullptr);
    EXPECT_FALSE(connection.IsConnected());
    EXPECT_EQ(connection.DevicePath(), "");
    EXPECT_EQ(connection.LastError(), "no board 3: the board libraries offer one board, board 0");
    Start();
    EXPECT_FALSE(host->ReloadProduct()) << "no product selected";
}

TEST_F(BridgeConnectionTest, ForgettingARemovedBoardDropsItsPath) {
    BridgeConnection connection;
    ASSERT_NE(connection.Connect(0), nullptr);
    EXPECT_EQ(connection.Label().Text(), "regmap256 on Simulated Bench (Board0)");
    EXPECT_TRUE(connection.Label().simulated) << "the bench's record says so";
    EXPECT_EQ(connection.Label().MarkedText(), "SIMULATED: regmap256 on Simulated Bench (Board0)");
    // Board 0 is the first line of the listing, hence at(0).
    EXPECT_EQ(connection.Label().full, BridgeConnection::ListBoards().lines.at(0)) << "as the listing names it";
    EXPECT_EQ(connection.LastError(), "");
    // Clears board, path and label together, so nothing goes on naming a board that is gone.
    connection.Forget();
    EXPECT_EQ(connection.Board(), nullptr);
    EXPECT_EQ(connection.DevicePath(), "");
    EXPECT_EQ(connection.Label().Text(), "");
}

TEST_F(BridgeConnectionTest, ABoardHeldByAnotherConnectionIsNamedWithItsHolder) {
    BridgeConnection first, second;
    ASSERT_NE(first.Connect(0), nullptr);
    EXPECT_EQ(second.Connect(0), nullptr);
    // Both connections live in this process, so the holder named is the test itself.
    EXPECT_EQ(second.LastError(), "board 0 not connected: it is held by process " + std::to_string(getpid()));
}

// One line of the board listing, its fields separated by " | ", and the label expected from it.
struct LabelCase {
    const char* what;
    std::string listing;
    std::string text;
    std::string chip;
    bool simulated = false;
};

void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.what; }

class BoardLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(BoardLabels, LeadWithTheChipAndAShortName) {
    // Works on the text alone, with no connection. In the first case the first field and the last
    // part of the path without its suffix give "Simulated Bench (Board0)", and "chip 912x" in the
    // description puts "912x on " in front.
    const BoardLabel label = KVBoardLabelOfListing(GetParam().listing);
    EXPECT_EQ(label.Text(), GetParam().text);
    EXPECT_EQ(label.chip, GetParam().chip);
    EXPECT_EQ(label.simulated, GetParam().simulated);
    EXPECT_EQ(label.full, GetParam().listing) << "the whole line stays for the tooltip";
}

// The chip must come from the word chip standing alone: "no chip" and "microchip 24LC02" both give
// an empty one. SIMULATED counts even when no description comes before it, and a device name
// without slashes, such as emulator-5554, is used whole.
INSTANTIATE_TEST_SUITE_P(Cases, BoardLabels, ::testing::Values(
    LabelCase{"the bench names its chip",
              "Simulated Bench | /home/op/bench/Board0.device | Benchsim | Korvane Simulated Bench, chip 912x "
              "(AC/DC controller OTP, 16 KiB) | SIMULATED",
              "912x on Simulated Bench (Board0)", "912x", true},
    LabelCase{"a board without a chip",
              "Simulated Bench | /b/Board3.device | Benchsim | Korvane Simulated Bench, no chip | SIMULATED",
              "Simulated Bench (Board3)", "", true},
    LabelCase{"a simulated board without a description", "Test Board | /b/1 | Tests | SIMULATED", "Test Board (1)", "",
              true},
    LabelCase{"an Android device", "Virtual ADB Tunnel | emulator-5554 | Droidpipe | Korvane Virtual ADB Tunnel",
              "Virtual ADB Tunnel (emulator-5554)", ""},
    LabelCase{"a word that only ends in chip", "USB Adapter | /dev/i2c-3 | I2cdev | microchip 24LC02 bridge",
              "USB Adapter (i2c-3)", ""},
    LabelCase{"no description", "Test Board A | testboards-A-0 | TestBoardsA", "Test Board A (testboards-A-0)", ""}),
    CaseName());

}  // namespace
