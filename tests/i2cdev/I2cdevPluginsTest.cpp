// The three plug-ins on an i2c-dev board through omniburn-cli: Mtpwright's
// MTP entry goes over the wire at 4411 bit/s and its ID reads, but neither it
// nor Livemend can move firmware without customized commands, and each says
// why; a board that cannot set the plug-ins' 100 kHz leaves a log line.
#include <gtest/gtest.h>

#include "tests/i2cdev/DevNodesBench.h"
#include "tests/support/CaseName.h"
#include "tests/support/DemoWorkspace.h"

namespace {

// Runs omniburn-cli on a bench with one board and compares its whole standard output, its exit
// status and the start of its standard error. Nodes() gives the text for the device nodes and the
// chip behind them, kBoards the text for the board's settings, and both end in these same pin
// lines so that the two sides agree. Strings built from other strings are initialized from top to
// bottom at start-up, so each must stay below the ones it uses.
const std::string kPins = "Pin32=gpiochip0:22\nPin33=gpiochip0:17\nPin34=gpiochip0:27\n";

// `more` lands between the Trace line and the pins, so it must end its own line. An empty string
// drops the ClockFrequency key altogether.
std::string Nodes(const std::string& chip, const std::string& more = "ClockFrequency=100000\n") {
    return "[Board0]\nNode=/dev/i2c-1\nAdapterName=CP2112 SMBus Bridge\nChip=" + chip + "\nTrace=chip.trace\n" + more + kPins;
}
const std::string kBoards = "[Board0]\nBus=/dev/i2c-1\n" + kPins;

struct SPluginCase {
    const char* what;
    std::string chip;
    std::vector<std::string> args;
    std::string out;
    // An empty text matches whatever was written, so the successful read-id case makes no check of
    // standard error.
    std::string message;  // the start of standard error
    int status;           // omniburn-cli's exit class
};

class I2cdevPlugins : public ::testing::TestWithParam<SPluginCase> {};

TEST_P(I2cdevPlugins, SayWhatTheBoardCannotCarry) {
    const SPluginCase& c = GetParam();
    CDevNodesBench bench(Nodes(c.chip), kBoards);
    TempDir dir;
    const CliResult r = bench.Cli(c.args, KVCopyDemoWorkspace(dir));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message) << r.err;
}

// Stops after "which " so that each case finishes the sentence with its own need, such as "MTP
// programming needs".
const std::string kCannotCarry =
    "This board (Linux I2C Adapter, /dev/i2c-1) cannot carry customized commands (KVExtCustomizedCommandModule), which ";
const std::string kNoCommands = "message: " + kCannotCarry;

INSTANTIATE_TEST_SUITE_P(
    Cases, I2cdevPlugins,
    ::testing::Values(
        SPluginCase{"Livemend is not ready", "4631-online", {"read-id", "-p", "PM4631 Online"},
                    "Read ID failed (KV_MP_DETECT_ID_FAILED): " + kCannotCarry + "the online update needs\n",
                    kNoCommands + "the online update needs\n", 5},
        SPluginCase{"Mtpwright enters MTP mode over the wire", "4631-mtp", {"read-id", "-p", "PM4631 MTP"},
                    "Read ID successfully\n4631A1MTP4631\n", "", 0},
        SPluginCase{"Mtpwright cannot program", "4631-mtp",
                    {"--no-check-id", "program", "-p", "PM4631 MTP", "-f", kDemoWorkspaceFolder + "/samples/PM4631-mtp.bin"},
                    "Program failed (KV_BB_NOT_IMPLEMENTED): " + kCannotCarry + "MTP programming needs\n",
                    kNoCommands + "MTP programming needs\n", 4},
        SPluginCase{"Mtpwright cannot read", "4631-mtp", {"read", "-p", "PM4631 MTP"},
                    "Read failed (KV_BB_NOT_IMPLEMENTED): " + kCannotCarry + "MTP programming needs\n",
                    kNoCommands + "MTP programming needs\n", 4}),
    CaseName());

// With no ClockFrequency in the nodes and no Frequency= in kBoards, nothing tells the bus speed,
// so the 100 kHz request fails with -9 and the command ends with 4.
TEST(I2cdevPluginsFrequency, ABusOfUnknownFrequencyLeavesFusemillNotReadyAndSaysWhy) {
    CDevNodesBench bench(Nodes("912x", ""), kBoards);
    TempDir dir;
    const CliResult r = bench.Cli({"read-id", "-p", "AC912x OTP"}, KVCopyDemoWorkspace(dir));
    EXPECT_EQ(r.status, 4) << "the board's class: its set-up failed";
    EXPECT_EQ(r.out, "Read ID failed (KV_BB_NOT_IMPLEMENTED): the plug-in could not set up the chip: Setting the I2C bus "
                     "to 100 kHz failed (board code -9)\n");
    EXPECT_NE(bench.BoardLog().find("/dev/i2c-1: a bus frequency of 100 kHz was asked for; the kernel does not tell "
                                    "this bus's frequency: give Frequency= in the board's section of I2cdev.ini"),
              std::string::npos)
        << bench.BoardLog();
}

}  // namespace
