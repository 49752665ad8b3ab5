// Debian's i2c-tools as a peer: i2cdetect, i2cget and i2cset and
// omniburn-cli's scan, reg-read and reg-write, each run as its own process
// on the same bus the fixture answers, give the same answers, and one sees
// what the other wrote. Only the configured bus is ever opened.
#include <gtest/gtest.h>

#include "tests/i2cdev/DevNodesBench.h"
#include "tests/support/CaseName.h"

namespace {

// Runs the system's i2c tools and the project's own command line against one simulated bus and
// compares what they print. Each test builds its own bench from the node description and board
// settings below, so no register value carries over from one case to the next. The scan cases
// compare whole grids, the register cases write with one program and read with another, and the
// last two tests cover a missing device and the nodes that get opened.
const std::string kI2cdetect = "/usr/sbin/i2cdetect", kI2cget = "/usr/sbin/i2cget", kI2cset = "/usr/sbin/i2cset";

// The first adapter's section, open for further keys, then a second adapter nobody names.
std::string Nodes(const std::string& first = "") {
    // The extra keys must come before the [Board1] header to belong to the first adapter:
    // "Busy=0x36\n" marks an address on i2c-1, not on i2c-2.
    return "[Board0]\nNode=/dev/i2c-1\nAdapterName=CP2112 SMBus Bridge\nChip=regmap256\nAddress=0x50\nState=regmap.state\n"
           "Bystanders=0x1a,0x48\nPin33=gpiochip0:5\n" +
           first + "[Board1]\nNode=/dev/i2c-2\nAdapterName=bcm2835 (i2c@7e804000)\nChip=regmap256\nAddress=0x50\n"
           "Pin33=gpiochip1:5\n";
}
// Names i2c-1 and gpiochip0 only, so a trace of i2c-2 or gpiochip1 in the node log would mean that
// something outside the settings was touched.
const std::string kBoards = "[Board0]\nBus=/dev/i2c-1\nPin33=gpiochip0:5\n";

class I2cdevPeer : public ::testing::Test {
protected:
    CliResult Omniburn(std::vector<std::string> args) const { return m_bench.Cli(std::move(args)); }
    CliResult Tool(const std::string& tool, std::vector<std::string> args) const { return m_bench.Program(tool, args); }

    CDevNodesBench m_bench{Nodes(), kBoards};
};

struct SScanCase {
    const char* what;
    const char* extra;      // the adapter's further settings
    const char* held;       // an address a driver holds: i2cdetect says UU, the board "present"
};

class I2cdevPeerScan : public ::testing::TestWithParam<SScanCase> {};

TEST_P(I2cdevPeerScan, TheGridIsI2cdetects) {
    const SScanCase& c = GetParam();
    // The bench is built here and not in a fixture because its nodes depend on the case.
    CDevNodesBench bench(Nodes(c.extra), kBoards);
    const CliResult ours = bench.Cli({"scan"});
    // -y skips the tool's question before it probes, which nobody would answer here, and -a widens
    // the scan to the whole address range.
    const CliResult theirs = bench.Program(kI2cdetect, {"-y", "-a", "1"});
    ASSERT_EQ(ours.status, 0) << ours.err;
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    std::string expected = theirs.out;
    // An empty held address leaves the tool's grid as it is. Otherwise its one UU becomes the
    // address, and as both are two characters wide, "36" keeps the columns aligned.
    if (*c.held) {
        const size_t uu = expected.find("UU");
        ASSERT_NE(uu, std::string::npos) << expected;
        expected.replace(uu, 2, c.held);
    }
    EXPECT_EQ(ours.out, expected);
    // Equal grids could both lack a device, so the rows are also checked literally: ten dashes
    // stand for 0x10 to 0x19, then comes the bystander at 0x1a.
    EXPECT_NE(ours.out.find("10: -- -- -- -- -- -- -- -- -- -- 1a -- "), std::string::npos) << ours.out;
    EXPECT_NE(ours.out.find("50: 50 -- "), std::string::npos) << ours.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, I2cdevPeerScan,
                         ::testing::Values(SScanCase{"a chip and two bystanders", "", ""},
                                           SScanCase{"an address a driver holds", "Busy=0x36\n", "36"}),
                         CaseName());

// The argument lists hold only what differs between cases; the test puts the subcommand, or -y and
// the bus number, in front.
struct SRegisterCase {
    const char* what;
    bool omniburnWrites;  // else i2cset writes
    std::vector<std::string> write;
    bool omniburnReads;   // else i2cget reads
    std::vector<std::string> read;
    std::string seen;     // what the reader prints
};

class I2cdevPeerRegisters : public ::testing::TestWithParam<SRegisterCase> {};

TEST_P(I2cdevPeerRegisters, OneSeesWhatTheOtherWrote) {
    const SRegisterCase& c = GetParam();
    CDevNodesBench bench(Nodes(), kBoards);
    // Copies, because the parameter is const and the arguments get a prefix below.
    std::vector<std::string> write = c.write, read = c.read;
    // The comma operator inserts the prefix first and then yields the completed list as the
    // argument.
    const CliResult written = c.omniburnWrites ? bench.Cli((write.insert(write.begin(), "reg-write"), write))
                                               : bench.Program(kI2cset, (write.insert(write.begin(), {"-y", "1"}), write));
    // A failed write ends the case here, as the read after it would prove nothing.
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    const CliResult seen = c.omniburnReads ? bench.Cli((read.insert(read.begin(), "reg-read"), read))
                                           : bench.Program(kI2cget, (read.insert(read.begin(), {"-y", "1"}), read));
    ASSERT_EQ(seen.status, 0) << seen.out << seen.err;
    EXPECT_EQ(seen.out, c.seen + "\n");
}

// Both directions are covered, for single bytes and for blocks. In the word case 0x1234 puts 0x34
// in register 0x40 and 0x12 in 0x41, so reading two bytes from 0x40 prints "0x34 0x12".
INSTANTIATE_TEST_SUITE_P(
    Cases, I2cdevPeerRegisters,
    ::testing::Values(
        SRegisterCase{"i2cset then reg-read", false, {"0x50", "0x10", "0xab"}, true, {"0x50", "0x10"}, "0xab"},
        SRegisterCase{"reg-write then i2cget", true, {"0x50", "0x11", "0x5a"}, false, {"0x50", "0x11"}, "0x5a"},
        SRegisterCase{"reg-write of bytes then an i2c block read", true, {"0x50", "0x20", "1", "2", "0xfe"}, false,
                      {"0x50", "0x20", "i", "3"}, "0x01 0x02 0xfe"},
        SRegisterCase{"an i2c block write then reg-read of bytes", false, {"0x50", "0x30", "9", "8", "7", "i"}, true,
                      {"0x50", "0x30", "3"}, "0x09 0x08 0x07"},
        SRegisterCase{"an SMBus word goes low byte first", false, {"0x50", "0x40", "0x1234", "w"}, true,
                      {"0x50", "0x40", "2"}, "0x34 0x12"},
        SRegisterCase{"reg-read of a register reg-write left", true, {"0x50", "0x7f", "0x00"}, true,
                      {"0x50", "0x7f"}, "0x00"}),
    CaseName());

// Address 0x51 belongs neither to the chip at 0x50 nor to a bystander, so nothing acknowledges it.
TEST_F(I2cdevPeer, AnAbsentDeviceFailsOnBoth) {
    const CliResult ours = Omniburn({"reg-read", "0x51", "0x10"});
    const CliResult theirs = Tool(kI2cget, {"-y", "1", "0x51", "0x10"});
    EXPECT_EQ(ours.status, 4) << "a board code: the board's class";
    EXPECT_EQ(ours.out, "");
    EXPECT_NE(ours.err.find("reading register 0x10 of slave 0x51 failed (KV_BB_ADDRESS_NACK)"), std::string::npos)
        << ours.err;
    // The peer's exact exit status is left open; only failure and its message matter.
    EXPECT_NE(theirs.status, 0);
    EXPECT_NE(theirs.err.find("Read failed"), std::string::npos) << theirs.err;
}

TEST_F(I2cdevPeer, OnlyTheConfiguredBusIsListedAndOpened) {
    const CliResult boards = Omniburn({"boards"});
    ASSERT_EQ(boards.status, 0) << boards.err;
    EXPECT_EQ(boards.out, "0\tLinux I2C Adapter | /dev/i2c-1 | I2cdev | CP2112 SMBus Bridge (i2c-1)\n");
    // The results are ignored, since only the node log counts here. The last command asks for
    // board 1, which the settings do not define, to see that this does not reach the second
    // adapter either.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"scan"}, {"reg-read", "0x50", "0"}, {"reg-write", "0x50", "0", "1"}, {"--board", "1", "scan"}})
        Omniburn(command);
    // The opens that must appear are checked first, because an empty log would also pass the two
    // absence checks below.
    const std::string log = m_bench.NodeLog();
    EXPECT_NE(log.find("open /dev/i2c-1 => fd"), std::string::npos) << log;
    EXPECT_NE(log.find("open /dev/gpiochip0 => fd"), std::string::npos) << log;
    EXPECT_EQ(log.find("i2c-2"), std::string::npos) << log;
    EXPECT_EQ(log.find("gpiochip1"), std::string::npos) << log;
}

}  // namespace
