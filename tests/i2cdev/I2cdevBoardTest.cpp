// libI2cdev.so through its exports, on kernel nodes the fixture answers:
// which boards are offered and how they are described, why a board does
// not connect, what the kernel's errors become, the shapes of transfers on
// the wire, the scan, the frequency, the pins and their release, the
// single-wire module, and an adapter that goes away.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/i2cdev/DevNodesBench.h"
#include "tests/i2cdev/I2cdevLibrary.h"
#include "tests/support/CaseName.h"

namespace {

// The fixture's side of the bench: a bus with a chip at 0x50 and a second device answering at
// 0x48. It ends in a newline and stays inside [Board0], so tests add keys to that board by
// appending text.
const std::string kAdapter = "[Board0]\nNode=/dev/i2c-1\nAdapterName=CP2112 SMBus Bridge\nChip=regmap256\nAddress=0x50\n"
                             "Bystanders=0x48\nTrace=bus.trace\n";
// The library's side, naming the same node. Keys appended to it also land in [Board0].
const std::string kBus = "[Board0]\nBus=/dev/i2c-1\n";

CI2cdevLibrary& Library() { return CI2cdevLibrary::Get(); }

std::string LastError() { return Library().LastError(); }

// The lines of a trace that begin with `op`.
std::vector<std::string> Lines(const std::string& trace, const std::string& op) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < trace.size()) {
        // A last line without a newline runs to the end of the text. Its `start` then becomes size
        // + 1, which ends the loop.
        size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(start, end - start);
        // A prefix test, so `op` may be longer than the first word: "XFER slave=0x48" picks the
        // transfers to one address.
        if (line.rfind(op, 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Builds a transfer from its parts. For a read, the bytes in `data` matter by their number alone,
// as the length to ask for. They must fit the array in the structure; the longest used here is
// 256.
__I2CTRANSACTION Transfer(unsigned slave, unsigned regLen, unsigned reg, std::vector<uint8_t> data) {
    __I2CTRANSACTION t{};
    t.slaveAddr = static_cast<uint8_t>(slave);
    t.regAddrLen = static_cast<uint8_t>(regLen);
    t.regAddr = reg;
    t.dataLen = static_cast<uint16_t>(data.size());
    // An empty vector may hand out a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (!data.empty()) std::memcpy(t.data, data.data(), data.size());
    return t;
}

// ---- Which boards, described how ---------------------------------------

TEST(I2cdevBoards, TheBuildsSettingsOfferNoBoardAndNumberItsBoardsLast) {
    // With the variable gone the library falls back to the settings built next to it, which are
    // what this test is about.
    unsetenv("I2CDEV_CONFIG");
    EXPECT_EQ(Library().Count(), 0) << "bin/I2cdev.ini must name no bus";
    const std::string hublane = TempDir::Read(OMNIBURN_BIN_DIR "/Hublane.ini");
    // The newlines at both ends pin the whole line, so a further library before, between or after
    // these three fails the test. Boards are numbered through the list in order, so putting
    // libI2cdev.so last leaves the earlier numbers alone.
    EXPECT_NE(hublane.find("\nBoardLibraries=libBenchsim.so;libDroidpipe.so;libI2cdev.so\n"), std::string::npos)
        << "the demo's boards keep their numbers: " << hublane;
}

// `nodes` is what the fixture presents, `boards` what the library is told to offer. The expected
// list has one entry for each board section, present or not.
struct SListCase {
    const char* what;
    std::string nodes, boards;
    std::vector<std::pair<std::string, std::string>> boardsSeen;  // device path, description
};

class I2cdevListing : public ::testing::TestWithParam<SListCase> {};

TEST_P(I2cdevListing, ListsTheConfiguredBusesInOrder) {
    const SListCase& c = GetParam();
    CDevNodesBench bench(c.nodes, c.boards);
    // Must come before the library is asked, because the bench's files are found through the
    // environment. The bench's destructor unsets the variables again.
    bench.InProcess();
    ASSERT_EQ(Library().Count(), static_cast<int>(c.boardsSeen.size()));
    for (size_t i = 0; i < c.boardsSeen.size(); ++i) {
        const CI2cdevLibrary::SInfo info = Library().Describe(static_cast<int>(i));
        // Stops here when the board does not exist, as the fields checked next would mean nothing.
        ASSERT_TRUE(info.exists) << i;
        EXPECT_EQ(info.index, static_cast<int>(i));
        EXPECT_EQ(info.boardName, "Linux I2C Adapter");
        EXPECT_EQ(info.libraryName, "I2cdev");
        EXPECT_EQ(info.devicePath, c.boardsSeen[i].first);
        EXPECT_EQ(info.description, c.boardsSeen[i].second);
    }
    // The first index past the end has to say that it does not exist.
    EXPECT_FALSE(Library().Describe(static_cast<int>(c.boardsSeen.size())).exists);
    EXPECT_EQ(bench.NodeLog().find("open /dev/i2c"), std::string::npos) << "listing opens no node";
}

// In the third case three boards are configured and just the middle one is there. The absent ones
// keep 0 and 2, so board 1 stays board 1 when an adapter is unplugged. An absent adapter known by
// name has no node to show, so its path is made from the name. In the last case /dev/null exists
// but is the wrong kind of node, which is reported as a bad setting and not as absence.
INSTANTIATE_TEST_SUITE_P(
    Cases, I2cdevListing,
    ::testing::Values(
        SListCase{"a bus by its node", kAdapter, kBus, {{"/dev/i2c-1", "CP2112 SMBus Bridge (i2c-1)"}}},
        SListCase{"an adapter by its name",
                  "[Board0]\nNode=/dev/i2c-1\nAdapterName=bcm2835 (i2c@7e804000)\n"
                  "[Board1]\nNode=/dev/i2c-7\nAdapterName=i2c-tiny-usb at bus 001 device 005\n",
                  "[Board0]\nAdapter=i2c-tiny-usb at bus 001 device 005\n",
                  {{"/dev/i2c-7", "i2c-tiny-usb at bus 001 device 005 (i2c-7)"}}},
        SListCase{"an absent adapter keeps its number", kAdapter,
                  "[Board0]\nAdapter=CH341 I2C\n[Board1]\nBus=/dev/i2c-1\n[Board2]\nBus=/dev/i2c-9\n",
                  {{"i2c adapter 'CH341 I2C'", "'CH341 I2C', not present"},
                   {"/dev/i2c-1", "CP2112 SMBus Bridge (i2c-1)"},
                   {"/dev/i2c-9", "/dev/i2c-9, not present"}}},
        SListCase{"a wrong setting is said, not taken for an adapter that is away", kAdapter,
                  "[Board0]\nBus=/dev/null\n",
                  {{"/dev/null", "not usable: [Board0] Bus=/dev/null is not an I2C device node (/dev/i2c-N)"}}}),
    CaseName());

// Each setting refused is a line of the listing's problems, naming its
// key, and a line of the log, once however often the boards are listed.
TEST(I2cdevBoards, SettingsRefusedAreNamedInTheListingAndOnceInTheLog) {
    // Two different faults: a node of the wrong kind, and a key given twice although both of its
    // values look right.
    CDevNodesBench bench(kAdapter, "[Board0]\nBus=/dev/null\n[Board1]\nBus=/dev/i2c-1\nBus=/dev/i2c-2\n");
    bench.InProcess();
    const std::string file = bench.Dir().File("I2cdev.ini");
    // The second round tells the two outputs apart: the listing repeats its problems, while the
    // log must not grow.
    for (int listing = 0; listing < 2; ++listing) {
        // A refused board still counts, so the boards after it keep their numbers.
        ASSERT_EQ(Library().Count(), 2);
        EXPECT_EQ(std::string(Library().Problems()),
                  "I2cdev: " + file + ": [Board0] Bus=/dev/null is not an I2C device node (/dev/i2c-N)\n"
                  "I2cdev: " + file + ": [Board1] gives Bus= twice: give each key once\n");
    }
    const std::string log = bench.BoardLog();
    for (const char* key : {"Bus=/dev/null", "gives Bus= twice"}) {
        // The second search starts one character past the first hit, so finding the text again
        // means it was logged twice.
        const size_t at = log.find(key);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(key, at + 1), std::string::npos) << "once: " << log;
    }
    // One of the two values of Bus= names a present adapter, but the library does not choose
    // between them: the board is refused with the reason the listing gave.
    EXPECT_EQ(Library().Connect(1), nullptr);
    EXPECT_NE(std::string(Library().LastError()).find("gives Bus= twice"), std::string::npos) << Library().LastError();
}

// `boards` shows them, and a list with settings refused is a board failure.
TEST(I2cdevBoards, BoardsSaysWhichSettingItRefused) {
    // The command runs as a child process with its own environment, so InProcess is not needed
    // here.
    CDevNodesBench bench(kAdapter, "[Board0]\nBus=/dev/null\n");
    const CliResult r = bench.Cli({"boards"});
    EXPECT_EQ(r.status, 4) << r.err;
    // The listing still goes to standard output in full, with the reason in place of a
    // description. The same problem goes to standard error with the file's path, and the exit
    // status tells scripts about it.
    EXPECT_EQ(r.out, "0\tLinux I2C Adapter | /dev/null | I2cdev | not usable: [Board0] Bus=/dev/null is not an I2C "
                     "device node (/dev/i2c-N)\n");
    EXPECT_NE(r.err.find("omniburn-cli: I2cdev: " + bench.Dir().File("I2cdev.ini") + ": [Board0] Bus=/dev/null"),
              std::string::npos)
        << r.err;
}

// ---- Why a board does not connect ---------------------------------------

struct SRefusalCase {
    // `reason` is a piece of the expected error text, long enough to hold the advice or the names
    // the user needs.
    const char* what;
    std::string nodes, boards;
    const char* reason;
};

class I2cdevRefusal : public ::testing::TestWithParam<SRefusalCase> {};

TEST_P(I2cdevRefusal, GivesTheReason) {
    const SRefusalCase& c = GetParam();
    CDevNodesBench bench(c.nodes, c.boards);
    bench.InProcess();
    // The board is counted although it cannot be connected, so listing succeeds and the reason
    // appears on connecting.
    ASSERT_EQ(Library().Count(), 1);
    EXPECT_EQ(Library().Connect(0), nullptr);
    EXPECT_NE(LastError().find(c.reason), std::string::npos) << LastError();
    // The log must carry the same words as LastError, after a prefix with the board's number.
    EXPECT_NE(bench.BoardLog().find("board 0 not connected: " + LastError()), std::string::npos) << bench.BoardLog();
}

// Eight lines, numbered 0 to 7. Text appended after this belongs to the chip's section and no
// longer to [Board0].
const std::string kGpio = "[gpiochip0]\nLabel=pinctrl-bcm2711\nLines=8\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, I2cdevRefusal,
    ::testing::Values(
        SRefusalCase{"permission names the i2c group", kAdapter + "Access=denied\n", kBus,
                     "/dev/i2c-1: permission denied: add your user to the i2c group (sudo usermod -aG i2c $USER)"},
        SRefusalCase{"no node names the i2c-dev module", kAdapter + "Access=missing\n", kBus,
                     "/dev/i2c-1 does not exist: load the i2c-dev module (sudo modprobe i2c-dev)"},
        SRefusalCase{"no adapter", kAdapter + "Present=0\n", kBus, "there is no I2C adapter i2c-1 (/dev/i2c-1)"},
        SRefusalCase{"no adapter of that name lists those present", kAdapter, "[Board0]\nAdapter=CH341\n",
                     "no I2C adapter is named 'CH341'; present: 'CP2112 SMBus Bridge' (i2c-1)"},
        SRefusalCase{"two adapters of one name",
                     "[Board0]\nNode=/dev/i2c-1\nAdapterName=CP2112\n[Board1]\nNode=/dev/i2c-2\nAdapterName=CP2112\n",
                     "[Board0]\nAdapter=CP2112\n", "two adapters are named 'CP2112': i2c-1 and i2c-2; name one with Bus="},
        SRefusalCase{"an SMBus-only adapter", kAdapter + "Functionality=0x0eff0008\n", kBus,
                     "carries only SMBus transactions"},
        SRefusalCase{"a line another consumer holds", kAdapter + kGpio + "Used=5:spi0\n",
                     kBus + "Pin33=gpiochip0:5\n", "Pin33=gpiochip0:5: gpiochip0 line 5 is in use by 'spi0'"},
        SRefusalCase{"a line the chip does not have", kAdapter + kGpio, kBus + "Pin33=gpiochip0:9\n",
                     "/dev/gpiochip0 (gpiochip0) has lines 0 to 7, not 9"},
        SRefusalCase{"a GPIO chip the user may not open", kAdapter + kGpio + "Access=denied\n",
                     kBus + "Pin33=gpiochip0:1\n", "/dev/gpiochip0: permission denied: give your user the GPIO"},
        SRefusalCase{"a GPIO chip that does not exist", kAdapter, kBus + "Pin33=gpiochip5:1\n",
                     "/dev/gpiochip5 does not exist"},
        SRefusalCase{"a malformed key", kAdapter, "[Board0]\nBus=/dev/sda\n",
                     "[Board0] Bus=/dev/sda is not an I2C device node"}),
    CaseName());

TEST(I2cdevConnect, ABoardNotDescribedIsNoBoard) {
    CDevNodesBench bench(kAdapter, kBus);
    bench.InProcess();
    // One board is described, so its number is 0 and 1 is just past the end. The message gives
    // both the number asked for and the count.
    EXPECT_EQ(Library().Connect(1), nullptr);
    EXPECT_NE(LastError().find("no board 1: "), std::string::npos) << LastError();
    EXPECT_NE(LastError().find("describes 1 boards"), std::string::npos) << LastError();
    EXPECT_EQ(Library().Connect(-1), nullptr);
}

TEST(I2cdevConnect, OneBoardPerBusWhileItLasts) {
    // Two board entries lead to one bus, so the second can connect only while the first does not
    // hold it.
    CDevNodesBench bench(kAdapter, kBus + "[Board1]\nBus=/dev/i2c-1\n");
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> first = Library().ConnectShared(0);
    ASSERT_NE(first, nullptr) << LastError();
    // A successful connect leaves no error text behind from an earlier failure.
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Library().Connect(1), nullptr);
    EXPECT_NE(LastError().find("/dev/i2c-1 is already connected as a board"), std::string::npos) << LastError();
    // Dropping the last reference disconnects the board, which frees the bus for the entry refused
    // just before.
    first.reset();
    EXPECT_NE(Library().ConnectShared(1), nullptr) << LastError();
    EXPECT_EQ(Library().Disconnect(nullptr), 0);
    int unknown = 0;
    // The address of a local int stands for a pointer the library did not hand out. Calling
    // through it would be undefined, so the library has to recognise its boards by address; the
    // answer is 0, as for null.
    EXPECT_EQ(Library().Disconnect(reinterpret_cast<IKVBridgeBoard*>(&unknown)), 0);
}

TEST(I2cdevConnect, OffersNoCustomizedCommands) {
    // Pin32 is given on both sides: the library learns which line to drive, the fixture which line
    // to watch. With it the board has GPIO and the single-wire module, so the null for customized
    // commands is not due to missing pins.
    CDevNodesBench bench(kAdapter + "Pin32=gpiochip0:1\n", kBus + "Pin32=gpiochip0:1\n");
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    EXPECT_EQ(board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE), nullptr);
    EXPECT_NE(board->GetExtendedModule(KV_EXT_GSOW_MODULE), nullptr);
    EXPECT_NE(board->GetGPIOModule(), nullptr);
}

TEST(I2cdevConnect, WithoutPinsNoGPIOAndNoSingleWire) {
    // Same board without pin keys: the two modules that need lines are null, while I2C is there
    // regardless.
    CDevNodesBench bench(kAdapter, kBus);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    EXPECT_EQ(board->GetGPIOModule(), nullptr);
    EXPECT_EQ(board->GetExtendedModule(KV_EXT_GSOW_MODULE), nullptr);
    EXPECT_NE(board->GetI2CModule(), nullptr);
}

// ---- What the kernel's errors become -------------------------------------

struct SErrnoCase {
    // An error the fixture gives to one transfer, and the board code it must turn into. `read`
    // picks the direction, which matters for EIO.
    const char* what;
    const char* error;
    bool read;
    int code;
};

class I2cdevErrno : public ::testing::TestWithParam<SErrnoCase> {};

TEST_P(I2cdevErrno, BecomesItsCode) {
    const SErrnoCase& c = GetParam();
    // The fixture fails the second transfer, so the first can store a known value and the ones
    // after it can check the chip.
    CDevNodesBench bench(kAdapter + "FailTransfer=2\nFailErrno=" + c.error + "\n", kBus);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    IKVI2CModule* i2c = board->GetI2CModule();
    // Transfer 1: stores 0x5A. A failure here would make the comparison further down meaningless,
    // hence the ASSERT.
    ASSERT_EQ(i2c->I2CPutByteData(0, 0x50, 0x10, 0x5A), KV_BB_SUCCESS);
    // Transfer 2, the one that fails. The write case sends 0xA5, so a write that reached the chip
    // in spite of the error would be seen in the next read.
    const int result = c.read ? i2c->I2CGetByteData(0, 0x50, 0x10) : i2c->I2CPutByteData(0, 0x50, 0x10, 0xA5);
    EXPECT_EQ(result, c.code);
    // Compares two truth values. For most codes the read must give 0x5A; for "not running" it must
    // give something else, because the library treats the adapter as gone from then on.
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x50, 0x10) == 0x5A, c.code != KV_BB_DEVICE_NOT_RUNNING)
        << "the failed transfer never reached the chip; a gone adapter answers nothing more";
    EXPECT_EQ(Lines(bench.Trace("bus.trace"), "FAULT").size(), 1u);
}

// Several errors share a code: ENXIO and EREMOTEIO both mean the address was not acknowledged,
// ENODEV and ESHUTDOWN both mean the adapter is gone. EIO says nothing more exact, so the
// direction decides between read failed and write failed.
INSTANTIATE_TEST_SUITE_P(Cases, I2cdevErrno,
                         ::testing::Values(SErrnoCase{"ENXIO", "ENXIO", true, KV_BB_ADDRESS_NACK},
                                           SErrnoCase{"EREMOTEIO", "EREMOTEIO", false, KV_BB_ADDRESS_NACK},
                                           SErrnoCase{"ETIMEDOUT", "ETIMEDOUT", true, KV_BB_TIMEOUT},
                                           SErrnoCase{"EAGAIN", "EAGAIN", false, KV_BB_ARBITRATION_LOST},
                                           SErrnoCase{"EBUSY", "EBUSY", true, KV_BB_BUS_BUSY},
                                           SErrnoCase{"EIO on a read", "EIO", true, KV_BB_READ_FAILED},
                                           SErrnoCase{"EIO on a write", "EIO", false, KV_BB_WRITE_FAILED},
                                           SErrnoCase{"EPROTO", "EPROTO", true, KV_BB_DATA_NACK},
                                           SErrnoCase{"EBADMSG", "EBADMSG", true, KV_BB_CHECKSUM_ERROR},
                                           SErrnoCase{"EOPNOTSUPP", "EOPNOTSUPP", false, KV_BB_INVALID_LENGTH},
                                           SErrnoCase{"EINVAL", "EINVAL", true, KV_BB_BAD_PARAMETER},
                                           SErrnoCase{"ENOMEM", "ENOMEM", true, KV_BB_OUT_OF_MEMORY},
                                           SErrnoCase{"EPERM", "EPERM", true, KV_BB_ACCESS_DENIED},
                                           SErrnoCase{"ENODEV", "ENODEV", true, KV_BB_DEVICE_NOT_RUNNING},
                                           SErrnoCase{"ESHUTDOWN", "ESHUTDOWN", false, KV_BB_DEVICE_NOT_RUNNING}),
                         CaseName());

TEST(I2cdevAddress, OneADriverHoldsIsBusy) {
    // The fixture answers the request for address 0x48 as the kernel does when a driver is bound
    // to it.
    CDevNodesBench bench(kAdapter + "Busy=0x48\n", kBus);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    IKVI2CModule* i2c = board->GetI2CModule();
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x48, 0), KV_BB_DEVICE_BUSY);
    __I2CTRANSACTION t = Transfer(0x48, 1, 0, {1});
    // The structured transfer must be refused like the shorthand before it. The I2C_RDWR request
    // itself does not check for a bound driver, so the library has to ask with I2C_SLAVE first.
    EXPECT_EQ(i2c->I2CHLWrite(0, &t), KV_BB_DEVICE_BUSY);
    // An address in between that works, so that the next check cannot pass on an answer remembered
    // for the last address alone.
    EXPECT_GE(i2c->I2CGetByteData(0, 0x50, 0), 0);
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x48, 0), KV_BB_DEVICE_BUSY) << "asked again after another address";
    EXPECT_TRUE(Lines(bench.Trace("bus.trace"), "XFER slave=0x48").empty()) << "nothing reached the device";
    EXPECT_NE(bench.NodeLog().find("I2C_SLAVE 0x48 => EBUSY"), std::string::npos);
    // I2C_SLAVE_FORCE would take the address from its driver, so the log must not show it.
    EXPECT_EQ(bench.NodeLog().find("I2C_SLAVE_FORCE"), std::string::npos);
}

// ---- Transfers on the wire ------------------------------------------------

struct SShapeCase {
    // A transfer and the single trace line it must produce. In that line `write=` holds the
    // register bytes followed by the data, in hex.
    const char* what;
    bool read;
    __I2CTRANSACTION t;
    const char* wire;  // the chip's view of it
};

class I2cdevTransfer : public ::testing::TestWithParam<SShapeCase> {};

TEST_P(I2cdevTransfer, PutsTheBytesOnTheWire) {
    const SShapeCase& c = GetParam();
    CDevNodesBench bench(kAdapter, kBus);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    // The calls take a pointer to a transfer they may change, and a read stores its data there,
    // while the test parameter is const.
    __I2CTRANSACTION t = c.t;
    IKVI2CModule* i2c = board->GetI2CModule();
    EXPECT_EQ(c.read ? i2c->I2CHLRead(0, &t) : i2c->I2CHLWrite(0, &t), KV_BB_SUCCESS);
    const std::vector<std::string> lines = Lines(bench.Trace("bus.trace"), "XFER");
    // One line means register and data travelled in one transfer. Split in two, a stop on the bus
    // could come between them.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.wire);
}

std::string Repeat(const std::string& pair, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += pair;
    return text;
}

// Two register bytes and 256 data bytes, 258 in one write. It lives at namespace scope because the
// case below keeps a bare pointer to its text.
const std::string kPageWrite = "XFER slave=0x48 write=4012" + Repeat("a5", 256) + " => 0";

// The first row sends register 0x20 and then 00 04, giving "200004"; register 0x4012 with length 2
// goes out as 40 12 before its data. A register read shows `write=` and `read=` in the same line,
// which is the repeated start. The device at 0x48 answers reads with ff. With neither register nor
// data just the address is sent, and that is still a successful transfer.
INSTANTIATE_TEST_SUITE_P(
    Cases, I2cdevTransfer,
    ::testing::Values(
        SShapeCase{"a register write", false, Transfer(0x48, 1, 0x20, {0x00, 0x04}), "XFER slave=0x48 write=200004 => 0"},
        SShapeCase{"a two-byte register, high byte first", false, Transfer(0x48, 2, 0x4012, {0xAB}),
                   "XFER slave=0x48 write=4012ab => 0"},
        SShapeCase{"a four-byte register", false, Transfer(0x48, 4, 0x01020304, {}), "XFER slave=0x48 write=01020304 => 0"},
        SShapeCase{"a register read: a repeated start", true, Transfer(0x48, 1, 0x27, {0, 0, 0, 0}),
                   "XFER slave=0x48 write=27 read=4 => 0 data=ffffffff"},
        SShapeCase{"a read without register", true, Transfer(0x48, 0, 0, {0, 0}), "XFER slave=0x48 read=2 => 0 data=ffff"},
        SShapeCase{"an address-only write", false, Transfer(0x48, 0, 0, {}), "XFER slave=0x48 write= => 0"},
        SShapeCase{"an address-only read", true, Transfer(0x48, 0, 0, {}), "XFER slave=0x48 read=0 => 0 data="},
        SShapeCase{"a page of 256 bytes behind two", false, Transfer(0x48, 2, 0x4012, std::vector<uint8_t>(256, 0xA5)),
                   kPageWrite.c_str()}),
    CaseName());

TEST(I2cdevTransfer, ShorthandsAndRefusals) {
    CDevNodesBench bench(kAdapter, kBus);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    IKVI2CModule* i2c = board->GetI2CModule();
    EXPECT_EQ(i2c->I2CPutByte(0, 0x50, 0x30), KV_BB_SUCCESS);  // the register pointer
    // Reads without naming a register, so the byte comes from 0x30, where the write before left
    // the pointer.
    EXPECT_EQ(i2c->I2CGetByte(0, 0x50), 0);
    EXPECT_EQ(i2c->I2CGetBusCount(), 1);
    // 0x80 is one past 0x7F, the highest address of seven bits.
    __I2CTRANSACTION t = Transfer(0x80, 1, 0, {1});
    EXPECT_EQ(i2c->I2CHLWrite(0, &t), KV_BB_BAD_PARAMETER);
    // Register addresses have at most four bytes, so five is a wrong length and not a bad
    // parameter.
    t = Transfer(0x50, 5, 0, {1});
    EXPECT_EQ(i2c->I2CHLWrite(0, &t), KV_BB_INVALID_LENGTH);
    t = Transfer(0x50, 1, 0, {1});
    // Set by hand after a valid transfer was built: one more than the 256 bytes a transfer may
    // carry.
    t.dataLen = 257;
    EXPECT_EQ(i2c->I2CHLRead(0, &t), KV_BB_INVALID_LENGTH);
    t = Transfer(0x50, 1, 0, {1});
    // The board has one bus, number 0, so bus 1 does not exist even for a well-formed transfer.
    EXPECT_EQ(i2c->I2CHLWrite(1, &t), KV_BB_BUS_NOT_EXIST);
    EXPECT_EQ(i2c->I2CHLRead(0, nullptr), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(i2c->I2CMultiRw(0, nullptr, 1), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(i2c->I2CScanSlaveDevice(0, nullptr), KV_BB_BAD_PARAMETER);
    // Two lines for the two calls that succeeded: the refused ones were turned down before
    // anything went on the wire.
    EXPECT_EQ(Lines(bench.Trace("bus.trace"), "XFER"),
              (std::vector<std::string>{"XFER slave=0x50 write=30 => 0", "XFER slave=0x50 read=1 => 0 data=00"}));
}

// ---- The scan --------------------------------------------------------------

struct SScanCase {
    // `functionality` is an extra fixture key, empty for the default adapter. `quickWrites` says
    // which kind of probe to expect at the addresses outside the EEPROM ranges.
    const char* what;
    const char* functionality;
    bool quickWrites;  // outside the EEPROM ranges
};

class I2cdevScan : public ::testing::TestWithParam<SScanCase> {};

TEST_P(I2cdevScan, DecidesEachAddressAsI2cdetect) {
    const SScanCase& c = GetParam();
    // A driver holds 0x36. The scan cannot probe it but must report it as present, since a driver
    // is using a device there.
    CDevNodesBench bench(kAdapter + "Busy=0x36\n" + c.functionality, kBus);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    __I2CSLAVEADDR map;
    // Filled with a pattern that has bits set, so the scan must write the absent addresses too and
    // not just mark those it found.
    std::memset(&map, 0xEE, sizeof map);
    ASSERT_EQ(board->GetI2CModule()->I2CScanSlaveDevice(0, &map), KV_BB_SUCCESS);
    for (unsigned address = 0; address < 128; ++address)
        EXPECT_EQ(KVSlavePresent(map, address), address == 0x36 || address == 0x48 || address == 0x50) << address;
    const std::vector<std::string> probes = Lines(bench.Trace("bus.trace"), "XFER");
    // 128 addresses less 0x36 makes 127 probes, so the ends of the range are probed as well.
    ASSERT_EQ(probes.size(), 127u) << "every address but the one a driver holds";
    for (const std::string& probe : probes) {
        // "XFER slave=" has 11 characters, and the four after it are the address, such as "0x48".
        // Base 16 accepts the 0x in front.
        const unsigned address = std::stoul(probe.substr(11, 4), nullptr, 16);
        // i2cdetect reads in these ranges because a quick write can upset some EEPROMs, and the
        // scan follows it.
        const bool eeprom = (address >= 0x30 && address <= 0x37) || (address >= 0x50 && address <= 0x5F);
        // A quick write shows as `write=` with nothing behind it, a read probe as one byte read.
        // The spaces in the patterns keep "write= " from matching a write that carries data.
        EXPECT_NE(probe.find(eeprom || !c.quickWrites ? " read=1 " : " write= "), std::string::npos) << probe;
    }
}

// Without quick support in the adapter the scan falls back to reading a byte at the remaining
// addresses too.
INSTANTIATE_TEST_SUITE_P(Cases, I2cdevScan,
                         ::testing::Values(SScanCase{"quick writes and reads", "", true},
                                           SScanCase{"an adapter without quick", "Functionality=0x0efe0001\n", false}),
                         CaseName());

// ---- The frequency ---------------------------------------------------------

struct SFrequencyCase {
    // `nodes` and `boards` are single keys added to the two [Board0] sections, so a case can let
    // the kernel, the settings, both or neither tell the rate.
    const char* what;
    const char* nodes;
    const char* boards;
    int current;  // kHz, or the code the three calls answer
};

class I2cdevFrequency : public ::testing::TestWithParam<SFrequencyCase> {};

TEST_P(I2cdevFrequency, IsTheOneTheBusRunsAt) {
    const SFrequencyCase& c = GetParam();
    CDevNodesBench bench(kAdapter + c.nodes, kBus + c.boards);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    IKVI2CModule* i2c = board->GetI2CModule();
    // Starts as the other kind, so the check for KHZ proves that the call wrote it.
    __EKVI2CFrequency kind = KV_I2C_FREQUENCY_PRESET;
    unsigned kHz = 0, maxKHz = 0;
    unsigned long kinds = 0;
    const int got = i2c->I2CGetCurrentFrequency(0, &kind, &kHz);
    const int caps = i2c->I2CGetFrqeuencyCapability(0, &kinds, &maxKHz);
    // A negative `current` is the code for an unknown rate. Reading, capability and setting must
    // agree on it, whatever rate is asked for.
    if (c.current < 0) {
        EXPECT_EQ(got, c.current);
        EXPECT_EQ(caps, c.current);
        for (unsigned kHz : {100u, 0u}) EXPECT_EQ(i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, kHz), c.current) << kHz;
        return;
    }
    ASSERT_EQ(got, KV_BB_SUCCESS);
    EXPECT_EQ(kHz, static_cast<unsigned>(c.current));
    EXPECT_EQ(kind, KV_I2C_FREQUENCY_KHZ);
    ASSERT_EQ(caps, KV_BB_SUCCESS);
    EXPECT_EQ(kinds, 2ul);
    // The maximum equals the current rate, because the bus runs at one rate that the board cannot
    // change.
    EXPECT_EQ(maxKHz, static_cast<unsigned>(c.current));
    // Asking for the rate the bus already has succeeds; one kHz more is refused. The preset kind
    // is refused as a parameter even when its number matches.
    EXPECT_EQ(i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, c.current), KV_BB_SUCCESS);
    EXPECT_EQ(i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_KHZ, c.current + 1), KV_BB_FREQUENCY_NOT_SUPPORTED);
    EXPECT_EQ(i2c->I2CSetFrequency(0, KV_I2C_FREQUENCY_PRESET, c.current), KV_BB_BAD_PARAMETER);
}

// The kernel gives Hz and the board answers in kHz: 400000 becomes 400. In the third case both are
// given, 1000 kHz by the kernel and 100 by the settings, and the kernel's is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, I2cdevFrequency,
    ::testing::Values(SFrequencyCase{"the kernel tells it", "ClockFrequency=400000\n", "", 400},
                      SFrequencyCase{"the settings give it", "", "Frequency=100\n", 100},
                      SFrequencyCase{"the kernel wins over the settings", "ClockFrequency=1000000\n", "Frequency=100\n", 1000},
                      SFrequencyCase{"nobody tells it", "", "", KV_BB_NOT_IMPLEMENTED}),
    CaseName());

TEST(I2cdevFrequency, ASettingTheKernelContradictsIsLogged) {
    // The connection must still succeed: the contradiction of 100 against 400 kHz is a note in the
    // log and not a reason to refuse the board.
    CDevNodesBench bench(kAdapter + "ClockFrequency=400000\n", kBus + "Frequency=100\n");
    bench.InProcess();
    ASSERT_NE(Library().ConnectShared(0), nullptr) << LastError();
    EXPECT_NE(bench.BoardLog().find("/dev/i2c-1: Frequency=100 is not the 400 kHz the kernel gives the bus"),
              std::string::npos)
        << bench.BoardLog();
}

// ---- Pins --------------------------------------------------------------------

const std::string kPins = "Pin32=gpiochip0:4\nPin33=gpiochip0:5\nPin34=gpiochip0:6\n";

// Set-up for tests that need pins: a connected board with its GPIO module, on a bench whose
// fixture and library agree on three lines.
class I2cdevPins : public ::testing::Test {
protected:
    void SetUp() override {
        m_bench.InProcess();
        m_board = Library().ConnectShared(0);
        // A failed ASSERT in SetUp keeps the test's body from running, so the tests use the
        // pointers without checking them.
        ASSERT_NE(m_board, nullptr) << LastError();
        m_gpio = m_board->GetGPIOModule();
        ASSERT_NE(m_gpio, nullptr);
    }
    std::vector<std::string> Pins() const { return Lines(m_bench.Trace("bus.trace"), "PIN"); }

    CDevNodesBench m_bench{kAdapter + kPins, kBus + kPins};
    std::shared_ptr<IKVBridgeBoard> m_board;
    // Belongs to the board, so it must not be used once m_board is reset.
    IKVGPIOModule* m_gpio = nullptr;
};

TEST_F(I2cdevPins, AReleasedPinKeepsItsLevelUntilDriven) {
    // The count is the highest pin plus one, 34 + 1, and not the three pins configured; numbers
    // below 32 are inside the count but not available.
    EXPECT_EQ(m_gpio->GPIOGetPinCount(), 35);
    // Sets the latch while the pin is released. The level is remembered and reaches the line when
    // the pin is driven.
    EXPECT_EQ(m_gpio->GPIOSetLevel(33, 1), KV_BB_SUCCESS);
    EXPECT_TRUE(Pins().empty()) << "a released pin shows nothing";
    int direction = -1, level = -1;
    EXPECT_EQ(m_gpio->GPIOGetLevel(33, &level), KV_BB_SUCCESS);
    EXPECT_EQ(level, 0) << "a released line reads what is on it";
    // Driving applies the remembered level at once. The trace below starts with level=1, so the
    // line did not pass through 0 first.
    EXPECT_EQ(m_gpio->GPIOSetDirection(33, 1), KV_BB_SUCCESS);
    EXPECT_EQ(m_gpio->GPIOGetDirection(33, &direction), KV_BB_SUCCESS);
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(m_gpio->GPIOGetLevel(33, &level), KV_BB_SUCCESS);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(m_gpio->GPIOSetLevel(33, 0), KV_BB_SUCCESS);
    EXPECT_EQ(m_gpio->GPIOSetDirection(33, 0), KV_BB_SUCCESS);
    // Three changes for four successful settings: the first, made while the pin was released, was
    // not visible on the line.
    EXPECT_EQ(Pins(), (std::vector<std::string>{"PIN pin=33 drive=1 level=1", "PIN pin=33 drive=1 level=0",
                                                 "PIN pin=33 drive=0 level=0"}));
}

TEST_F(I2cdevPins, RefusesPinsAndValuesItDoesNotHave) {
    int value = 0;
    // 35 is just past the last pin, 31 just before the first, and -1 checks that a negative number
    // is not used as an index.
    EXPECT_EQ(m_gpio->GPIOSetDirection(35, 1), KV_BB_PIN_NOT_AVAILABLE);
    EXPECT_EQ(m_gpio->GPIOSetLevel(31, 1), KV_BB_PIN_NOT_AVAILABLE);
    EXPECT_EQ(m_gpio->GPIOGetLevel(-1, &value), KV_BB_PIN_NOT_AVAILABLE);
    // Directions and levels are 0 or 1. Other numbers are refused and not taken as "true".
    EXPECT_EQ(m_gpio->GPIOSetDirection(33, 2), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_gpio->GPIOSetLevel(33, -1), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(m_gpio->GPIOGetDirection(33, nullptr), KV_BB_BAD_PARAMETER);
    EXPECT_TRUE(Pins().empty());
}

TEST_F(I2cdevPins, ReleaseAllAndDisconnectLeaveEveryLineAnInput) {
    for (int pin : {32, 33, 34}) ASSERT_EQ(m_gpio->GPIOSetDirection(pin, 1), KV_BB_SUCCESS);
    // Leaves a 1 in the latch of pin 33, which ReleaseAll must clear as well as releasing the
    // line.
    ASSERT_EQ(m_gpio->GPIOSetLevel(33, 1), KV_BB_SUCCESS);
    ASSERT_EQ(m_gpio->GPIOReleaseAll(), KV_BB_SUCCESS);
    int level = -1;
    // Driven again without setting a level. Had the latch survived, the pin would come up at 1 and
    // switch something on unasked.
    ASSERT_EQ(m_gpio->GPIOSetDirection(33, 1), KV_BB_SUCCESS);
    EXPECT_EQ(m_gpio->GPIOGetLevel(33, &level), KV_BB_SUCCESS);
    EXPECT_EQ(level, 0) << "release cleared the latch";
    ASSERT_EQ(m_gpio->GPIOSetLevel(33, 1), KV_BB_SUCCESS);
    // The last reference goes while pin 33 is driven high, so the disconnect itself has to release
    // it.
    m_board.reset();
    const std::vector<std::string> pins = Pins();
    ASSERT_FALSE(pins.empty());
    EXPECT_EQ(pins.back(), "PIN pin=33 drive=0 level=0") << "the supply is off once the board is gone";
    const std::string log = m_bench.NodeLog();
    const size_t input = log.rfind("GPIO_V2_LINE_SET_CONFIG 5=input"), closed = log.rfind("close fd");
    ASSERT_NE(input, std::string::npos) << log;
    EXPECT_LT(input, closed) << "made an input before it was let go";
}

TEST(I2cdevPinsAtExit, AProcessThatEndsReleasesItsLines) {
    CDevNodesBench bench(kAdapter + kPins, kBus + kPins);
    bench.InProcess();
    // The block runs in a child process, which writes its trace into this bench's folder, where
    // the parent reads it afterwards. std::exit runs exit handlers and static destructors but does
    // not destroy locals, so the release has to come from the library's own clean-up. Status 2
    // marks a failed connect, leaving through _Exit without any clean-up.
    EXPECT_EXIT(
        {
            IKVBridgeBoard* board = Library().Connect(0);
            if (!board) std::_Exit(2);
            board->GetGPIOModule()->GPIOSetLevel(33, 1);
            board->GetGPIOModule()->GPIOSetDirection(33, 1);
            std::exit(0);  // without disconnecting
        },
        ::testing::ExitedWithCode(0), "");
    const std::vector<std::string> pins = Lines(bench.Trace("bus.trace"), "PIN");
    // The second line is the release at the end of the process; without it the line would stay
    // driven high.
    EXPECT_EQ(pins, (std::vector<std::string>{"PIN pin=33 drive=1 level=1", "PIN pin=33 drive=0 level=0"}));
}

// ---- Single wire -----------------------------------------------------------

class I2cdevSingleWire : public I2cdevPins {
protected:
    void SetUp() override {
        // Runs first because it connects the board that is asked for the module here.
        I2cdevPins::SetUp();
        // The board returns its extended modules through a common base type; the cast gives null
        // if the module is of another kind.
        m_wire = dynamic_cast<IKVExtGSOWModule*>(m_board->GetExtendedModule(KV_EXT_GSOW_MODULE));
        ASSERT_NE(m_wire, nullptr);
    }
    // Lays out a send buffer: byte 0 counts the 32-bit words, byte 1 stays 0 and the data starts
    // at byte 2. Sixteen bytes give a count of 4. The length must be a multiple of four, or the
    // division drops the rest. The buffer has its full fixed size however short the pattern is.
    std::vector<uint8_t> Pattern(std::vector<uint8_t> bytes) const {
        std::vector<uint8_t> buffer(KV_GSOW_PATTERN_BUFFER_SIZE);
        buffer[0] = static_cast<uint8_t>(bytes.size() / 4);
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + 2);
        return buffer;
    }
    std::vector<std::string> Wire() const { return Lines(m_bench.Trace("bus.trace"), "WIRE"); }

    IKVExtGSOWModule* m_wire = nullptr;
};

struct SConfigureCase {
    const char* what;
    int value, mode, result;
};
// The fixture already derives from Test, so the parameter comes in through the separate interface
// and not through TestWithParam, which would bring a second Test base.
class I2cdevWireConfigure : public I2cdevSingleWire, public ::testing::WithParamInterface<SConfigureCase> {};
TEST_P(I2cdevWireConfigure, TakesTheRatesItCanHold) {
    const SConfigureCase& c = GetParam();
    EXPECT_EQ(m_wire->GSOWConfigure(c.value, c.mode), c.result);
    // -1 is neither a valid setting nor the unset value, so both results must come from the call.
    int value = -1, mode = -1;
    ASSERT_EQ(m_wire->GSOWGetConfiguration(&value, &mode), KV_BB_SUCCESS);
    // A refused configuration leaves no trace: value and mode read 0, as on a board that was not
    // configured.
    EXPECT_EQ(value, c.result == KV_BB_SUCCESS ? c.value : 0);
    EXPECT_EQ(mode, c.result == KV_BB_SUCCESS ? c.mode : 0);
}
// 100 and 50000 Hz are the inclusive limits. One step outside, 99 or 50001, is an unsupported
// frequency, while zero and negative rates are bad parameters. The last row has a good rate and is
// refused for its mode alone.
INSTANTIATE_TEST_SUITE_P(Cases, I2cdevWireConfigure,
                         ::testing::Values(SConfigureCase{"16 kHz", 16000, 2, KV_BB_SUCCESS},
                                           SConfigureCase{"4411 Hz", 4411, 2, KV_BB_SUCCESS},
                                           SConfigureCase{"the lowest", 100, 2, KV_BB_SUCCESS},
                                           SConfigureCase{"the highest", 50000, 2, KV_BB_SUCCESS},
                                           SConfigureCase{"too slow", 99, 2, KV_BB_FREQUENCY_NOT_SUPPORTED},
                                           SConfigureCase{"too fast", 50001, 2, KV_BB_FREQUENCY_NOT_SUPPORTED},
                                           SConfigureCase{"no rate", 0, 2, KV_BB_BAD_PARAMETER},
                                           SConfigureCase{"a negative rate", -16000, 2, KV_BB_BAD_PARAMETER},
                                           SConfigureCase{"another mode", 16000, 1, KV_BB_BAD_PARAMETER}),
                         CaseName());

TEST_F(I2cdevSingleWire, APatternGoesOutOnTheDrivenPin) {
    // Sixteen bytes are four words, so the trace must say bits=128. The zeros at the end are part
    // of the pattern and must be sent too.
    const std::vector<uint8_t> bytes = {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC3, 0x96, 0x69, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> buffer = Pattern(bytes);
    ASSERT_EQ(m_wire->GSOWConfigure(16000, 2), KV_BB_SUCCESS);
    // The pin has to be driven before sending, since a pattern does not reach the wire through a
    // released pin.
    ASSERT_EQ(m_gpio->GPIOSetDirection(32, 1), KV_BB_SUCCESS);
    ASSERT_EQ(m_wire->GSOWSend(buffer.data(), 0), KV_BB_SUCCESS) << m_bench.BoardLog();
    ASSERT_EQ(m_gpio->GPIOSetDirection(32, 0), KV_BB_SUCCESS);
    const std::vector<std::string> wire = Wire();
    ASSERT_FALSE(wire.empty());
    // A pattern cut for its timing is sent again; the last is the one that held.
    EXPECT_EQ(wire.back(), "WIRE value=16000 bits=128 data=5aa5912c0ff03cc39669000000000000");
    // Just the driving and the release appear as pin changes, although the pattern toggled the
    // line in between.
    EXPECT_EQ(Pins(), (std::vector<std::string>{"PIN pin=32 drive=1 level=0", "PIN pin=32 drive=0 level=0"}))
        << "the pattern's edges are no pin changes";
}

TEST_F(I2cdevSingleWire, AtTheMtpEntryRateFromAHighRestingLevel) {
    // Four bytes make one word, so 32 bits are expected on the wire.
    std::vector<uint8_t> buffer = Pattern({0xA5, 0x46, 0x31, 0x5A});
    ASSERT_EQ(m_wire->GSOWConfigure(4411, 2), KV_BB_SUCCESS);
    // Set before the direction, so the pin comes up high and the pattern starts from a high level.
    ASSERT_EQ(m_gpio->GPIOSetLevel(32, 1), KV_BB_SUCCESS);
    ASSERT_EQ(m_gpio->GPIOSetDirection(32, 1), KV_BB_SUCCESS);
    ASSERT_EQ(m_wire->GSOWSend(buffer.data(), 0), KV_BB_SUCCESS) << m_bench.BoardLog();
    int level = -1;
    EXPECT_EQ(m_gpio->GPIOGetLevel(32, &level), KV_BB_SUCCESS);
    // After the pattern the line is back at its resting level and does not stay at the last bit
    // sent.
    EXPECT_EQ(level, 1);
    ASSERT_EQ(m_gpio->GPIOSetDirection(32, 0), KV_BB_SUCCESS);
    ASSERT_FALSE(Wire().empty());
    EXPECT_EQ(Wire().back(), "WIRE value=4411 bits=32 data=a546315a");
}

TEST_F(I2cdevSingleWire, AReleasedPinCarriesNothing) {
    std::vector<uint8_t> buffer = Pattern({0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(m_wire->GSOWConfigure(16000, 2), KV_BB_SUCCESS);
    // Sending with the pin released succeeds but has no effect: the pattern is not kept for later,
    // and the pin is not driven on its behalf.
    EXPECT_EQ(m_wire->GSOWSend(buffer.data(), 0), KV_BB_SUCCESS);
    EXPECT_EQ(m_gpio->GPIOSetDirection(32, 0), KV_BB_SUCCESS);
    EXPECT_TRUE(Wire().empty());
    EXPECT_TRUE(Pins().empty());
}

TEST_F(I2cdevSingleWire, RefusesWhatItCannotSend) {
    std::vector<uint8_t> buffer = Pattern({1, 2, 3, 4});
    // Has to come before GSOWConfigure. The buffer is valid, so the missing configuration is the
    // sole reason for the refusal.
    EXPECT_EQ(m_wire->GSOWSend(buffer.data(), 0), KV_BB_MODULE_NOT_AVAILABLE) << "before any configuration";
    ASSERT_EQ(m_wire->GSOWConfigure(16000, 2), KV_BB_SUCCESS);
    EXPECT_EQ(m_wire->GSOWSend(nullptr, 0), KV_BB_BAD_PARAMETER);
    // The tests that send successfully pass 0 as the second argument; 1 is refused with the same
    // valid buffer.
    EXPECT_EQ(m_wire->GSOWSend(buffer.data(), 1), KV_BB_BAD_PARAMETER);
    // Raises both bytes in front of the data, which makes the word count too large; the pattern
    // itself is unchanged.
    buffer[0] = buffer[1] = 0xFF;
    EXPECT_EQ(m_wire->GSOWSend(buffer.data(), 0), KV_BB_INVALID_LENGTH);
    uint8_t answer[4];
    // The module sends but does not receive, and says so by a code of its own instead of returning
    // an empty answer.
    EXPECT_EQ(m_wire->GSOWReceive(answer, sizeof answer), KV_BB_NOT_IMPLEMENTED);
    EXPECT_EQ(m_wire->GSOWGetConfiguration(nullptr, nullptr), KV_BB_BAD_PARAMETER);
}

// ---- An adapter that goes away ----------------------------------------------

TEST(I2cdevRemoval, AGoneAdapterAnswersNotRunningAndHandsOutNoModules) {
    // The fixture answers two transfers and then takes the adapter away. The GPIO lines belong to
    // the host and outlast it.
    CDevNodesBench bench(kAdapter + "GoneAfter=2\n" + kPins, kBus + kPins);
    bench.InProcess();
    std::shared_ptr<IKVBridgeBoard> board = Library().ConnectShared(0);
    ASSERT_NE(board, nullptr) << LastError();
    // Both modules are fetched while the adapter is there. These pointers stay callable after it
    // goes and answer "not running", while asking the board for modules again gives null.
    IKVI2CModule* i2c = board->GetI2CModule();
    IKVGPIOModule* gpio = board->GetGPIOModule();
    ASSERT_EQ(gpio->GPIOSetLevel(33, 1), KV_BB_SUCCESS);
    // Leaves pin 33 driven high, so that there is something to release at the end.
    ASSERT_EQ(gpio->GPIOSetDirection(33, 1), KV_BB_SUCCESS);
    EXPECT_GE(i2c->I2CGetByteData(0, 0x50, 0), 0);
    EXPECT_GE(i2c->I2CGetByteData(0, 0x50, 0), 0);
    // The third transfer finds the adapter gone; the write after it gets the same answer.
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x50, 0), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(i2c->I2CPutByteData(0, 0x50, 0, 1), KV_BB_DEVICE_NOT_RUNNING);
    // Refused although the line itself still works: once the adapter is gone the board as a whole
    // no longer runs.
    EXPECT_EQ(gpio->GPIOSetDirection(33, 1), KV_BB_DEVICE_NOT_RUNNING);
    EXPECT_EQ(board->GetI2CModule(), nullptr);
    EXPECT_EQ(board->GetGPIOModule(), nullptr);
    EXPECT_EQ(board->GetExtendedModule(KV_EXT_GSOW_MODULE), nullptr);
    unsigned required = 1, current = 0;
    EXPECT_EQ(board->FirmwareCheck(&required, &current), KV_BB_DEVICE_NOT_RUNNING);
    // The current version is filled in even though the call reports a failure.
    EXPECT_EQ(current, 257u);
    const std::string log = bench.BoardLog();
    EXPECT_NE(log.find("/dev/i2c-1 has gone away (I2C_RDWR: ENODEV"), std::string::npos) << log;
    // The search goes on behind the first hit. Several calls failed above, but the loss is logged
    // for the first of them alone.
    EXPECT_EQ(log.find("has gone away", log.find("has gone away") + 1), std::string::npos) << "said once";
    board.reset();
    EXPECT_EQ(Lines(bench.Trace("bus.trace"), "PIN").back(), "PIN pin=33 drive=0 level=0")
        << "the host's lines are released although the adapter is gone";
    // A new connection is refused with the reason given for an adapter that was absent from the
    // start.
    EXPECT_EQ(Library().Connect(0), nullptr);
    EXPECT_NE(LastError().find("there is no I2C adapter i2c-1"), std::string::npos) << LastError();
}

}  // namespace
