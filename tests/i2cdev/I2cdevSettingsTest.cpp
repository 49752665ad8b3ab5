// I2cdev.ini as the library reads it: the keys a board is made of, and a
// malformed key named in the reason the board does not connect.
#include <gtest/gtest.h>

#include "i2cdev/I2cdevSettings.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace {

// Writes small I2cdev.ini files, reads them back through ReadSettings and ReadBoardSettings, and
// checks the parsed values or the text left in `problem`, which is empty when all is well. The
// file is found through the I2CDEV_CONFIG variable, which belongs to the whole process, so each
// test sets it just before reading and unsets it right after, lest a later test inherit it. This
// helper wraps one board's keys in a file with BoardCount=1 and returns board 0; tests that need
// another [Main] section or no file call the library themselves.
i2cdev::SBoardSettings Board(const TempDir& dir, const std::string& section) {
    dir.Write("I2cdev.ini", "[Main]\nBoardCount=1\n[Board0]\n" + section);
    setenv("I2CDEV_CONFIG", dir.File("I2cdev.ini").c_str(), 1);
    const i2cdev::SSettings settings = i2cdev::ReadSettings("/nowhere");
    unsetenv("I2CDEV_CONFIG");
    EXPECT_EQ(settings.boardCount, 1);
    return i2cdev::ReadBoardSettings(settings, 0);
}

TEST(I2cdevSettings, ABoardOfAllKeys) {
    TempDir dir;
    // Mixes the accepted spellings: a chip by name or by full path, a line number in decimal or
    // hexadecimal (0x11 is 17), and a key in lower case, where pin34 still fills pin 34.
    const i2cdev::SBoardSettings board =
        Board(dir, "Bus=/dev/i2c-11\nFrequency=400\nPin32=gpiochip0:22\nPin33=/dev/gpiochip2:0x11\npin34=gpiochip0:27\n");
    EXPECT_EQ(board.problem, "");
    EXPECT_EQ(board.bus, "/dev/i2c-11");
    EXPECT_EQ(board.frequencyKHz, 400u);
    ASSERT_EQ(board.pins.size(), 3u);
    EXPECT_EQ(board.pins.at(33).chip, "/dev/gpiochip2");
    EXPECT_EQ(board.pins.at(33).offset, 17u);
    EXPECT_EQ(board.pins.at(34).offset, 27u);
    EXPECT_EQ(board.wirePin, 32) << "pin 32 carries the patterns unless told otherwise";
}

// A file that does not exist is told by `exists` being false, with a count of 0 boards.
TEST(I2cdevSettings, NoFileNoBoards) {
    setenv("I2CDEV_CONFIG", "/nonexistent/I2cdev.ini", 1);
    const i2cdev::SSettings settings = i2cdev::ReadSettings("/nowhere");
    unsetenv("I2CDEV_CONFIG");
    EXPECT_FALSE(settings.exists);
    EXPECT_EQ(settings.boardCount, 0);
}

struct SWireCase {
    const char* what;
    const char* section;
    // -1 when no pin carries the patterns.
    int wirePin;
};
class SingleWirePin : public ::testing::TestWithParam<SWireCase> {};
// The Bus line is put in front here because a board without an adapter has a problem of its own,
// which would fail the check for an empty one.
TEST_P(SingleWirePin, IsTheOneNamedOrPin32) {
    TempDir dir;
    const i2cdev::SBoardSettings board = Board(dir, std::string("Bus=/dev/i2c-1\n") + GetParam().section);
    EXPECT_EQ(board.problem, "");
    EXPECT_EQ(board.wirePin, GetParam().wirePin);
}
// Pin 32 is the default only if it is configured: with Pin33 alone the result is -1. SingleWire=40
// wins over a configured pin 32, and SingleWire=none gives -1 even though pin 32 is there.
INSTANTIATE_TEST_SUITE_P(Cases, SingleWirePin,
                         ::testing::Values(SWireCase{"no pin 32 no wire", "Pin33=gpiochip0:1\n", -1},
                                           SWireCase{"pin 32 by default", "Pin32=gpiochip0:1\n", 32},
                                           SWireCase{"another pin", "Pin32=gpiochip0:1\nPin40=gpiochip0:2\nSingleWire=40\n", 40},
                                           SWireCase{"none", "Pin32=gpiochip0:1\nSingleWire=none\n", -1}),
                         CaseName());

struct SProblemCase {
    const char* what;
    const char* section;
    // A fragment to be found anywhere in the reason, not the whole text.
    const char* problem;
};
class MalformedBoard : public ::testing::TestWithParam<SProblemCase> {};
TEST_P(MalformedBoard, SaysWhatIsWrong) {
    TempDir dir;
    const i2cdev::SBoardSettings board = Board(dir, GetParam().section);
    EXPECT_NE(board.problem.find(GetParam().problem), std::string::npos) << board.problem;
    // rfind from position 0 can match only at the very start, so this holds the reason to begin
    // with its section's name.
    EXPECT_EQ(board.problem.rfind("[Board0] ", 0), 0u) << board.problem;
}
// Each section but the adapter cases has a valid Bus, so that the key under test is the one
// complained of. Duplicates are caught across spellings: gpiochip0:1 and /dev/gpiochip0:1 are one
// line, and Bus and bus are one key, quoted as the second one was written.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedBoard,
    ::testing::Values(
        SProblemCase{"no adapter", "Pin33=gpiochip0:1\n", "names no I2C adapter"},
        SProblemCase{"two adapters", "Bus=/dev/i2c-1\nAdapter=CP2112\n", "names its adapter twice"},
        SProblemCase{"not an i2c node", "Bus=/dev/sda\n", "Bus=/dev/sda is not an I2C device node"},
        SProblemCase{"a path that only starts like one", "Bus=/dev/i2c-1/../sda\n", "is not an I2C device node"},
        SProblemCase{"a frequency that is no number", "Bus=/dev/i2c-1\nFrequency=fast\n", "Frequency=fast"},
        SProblemCase{"a frequency of 0", "Bus=/dev/i2c-1\nFrequency=0\n", "Frequency=0"},
        SProblemCase{"a pin beyond 63", "Bus=/dev/i2c-1\nPin64=gpiochip0:1\n", "Pin64= is not a pin"},
        SProblemCase{"a pin that is no number", "Bus=/dev/i2c-1\nPinA=gpiochip0:1\n", "PinA= is not a pin"},
        SProblemCase{"a line that is no line", "Bus=/dev/i2c-1\nPin33=GPIO17\n", "Pin33=GPIO17 is not a GPIO line"},
        SProblemCase{"a chip number in hexadecimal", "Bus=/dev/i2c-1\nPin33=gpiochip0x1:4\n", "is not a GPIO line"},
        SProblemCase{"a line number in octal", "Bus=/dev/i2c-1\nPin33=gpiochip0:017x\n", "is not a GPIO line"},
        SProblemCase{"one line for two pins", "Bus=/dev/i2c-1\nPin33=gpiochip0:1\nPin34=/dev/gpiochip0:1\n",
                     "already serves another pin"},
        SProblemCase{"a wire pin that is not configured", "Bus=/dev/i2c-1\nPin33=gpiochip0:1\nSingleWire=32\n",
                     "SingleWire=32 is not one of the board's pins"},
        SProblemCase{"a key given twice", "Bus=/dev/i2c-1\nFrequency=100\nbus=/dev/i2c-2\n",
                     "gives bus= twice: give each key once"},
        SProblemCase{"a pin given twice", "Bus=/dev/i2c-1\nPin33=gpiochip0:1\nPin33=gpiochip0:2\n",
                     "gives Pin33= twice"}),
    CaseName());

// BoardCount past what I2cdev offers, or a board it counts without a
// section: each is named, never boards nobody described.
struct SCountCase {
    const char* what;
    const char* file;
    int boardCount;
    const char* problem;  // of the settings, or of board 1
};
class BoardCountSetting : public ::testing::TestWithParam<SCountCase> {};
// Writes the whole file itself, since Board() fixes BoardCount at 1 and expects it back.
TEST_P(BoardCountSetting, IsNamedWhenItCannotStand) {
    TempDir dir;
    setenv("I2CDEV_CONFIG", dir.Write("I2cdev.ini", GetParam().file).c_str(), 1);
    const i2cdev::SSettings settings = i2cdev::ReadSettings("/nowhere");
    unsetenv("I2CDEV_CONFIG");
    EXPECT_EQ(settings.boardCount, GetParam().boardCount);
    // A refused count leaves 0 boards and its reason in the settings. With more than one board the
    // reason is read from board 1, which has no section in these cases.
    const std::string problem =
        settings.boardCount > 1 ? i2cdev::ReadBoardSettings(settings, 1).problem : settings.problem;
    EXPECT_EQ(problem, GetParam().problem);
}
// 65 is refused outright, not cut down to 64, so even the described [Board0] is not offered. 64
// stands although no section follows, and the gap shows only when a board is read.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardCountSetting,
    ::testing::Values(
        SCountCase{"above 64", "[Main]\nBoardCount=65\n[Board0]\nBus=/dev/i2c-1\n", 0,
                   "[Main] BoardCount=65 is above 64, the most boards there may be; I2cdev offers no board until it "
                   "is corrected"},
        SCountCase{"below 0", "[Main]\nBoardCount=-2\n", 0,
                   "[Main] BoardCount=-2 is no board count; I2cdev offers no board until it is corrected"},
        SCountCase{"a board without its section", "[Main]\nBoardCount=2\n[Board0]\nBus=/dev/i2c-1\n", 2,
                   "[Board1] is missing: BoardCount=2 counts it"},
        SCountCase{"64 is the most", "[Main]\nBoardCount=64\n", 64, "[Board1] is missing: BoardCount=64 counts it"}),
    CaseName());

}  // namespace
