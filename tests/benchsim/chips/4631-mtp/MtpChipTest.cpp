// The simulated 4631 in MTP mode, driven the way its board drives it: MTP
// mode entry on the pins and the wire, its registers, and the Main and
// Info areas through the customized commands.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

// Drives a simulated chip through a bridge board's I2C, GPIO, single-wire and customized-command
// modules and checks its answers. A test first calls Open, which writes the bench file, connects
// and fetches the module pointers the other helpers use. Enter then brings the chip into its mode,
// OpenArea selects Main or Info, and Write and Read reach the bytes through Command. The fixture
// holds no more than the connection: mode, open area and write position live in the simulated chip
// and carry over from one call to the next, so the order of calls matters. The parameterised
// suites change one step of that sequence per case and expect the matching refusal.
constexpr uint8_t kSlave = 0x1A;
const std::vector<uint8_t> kEntry = {0xA5, 0x46, 0x31, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0};

class MtpChip : public BenchTest {
protected:
    // The keys are appended to the [Board0] section, so each must end with its own newline. The
    // function returns void because gtest's fatal assertions can only be used in void functions.
    void Open(const std::string& keys = "") {
        WriteBench("[Board0]\nChip=4631-mtp\n" + keys);
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
        m_i2c = m_board->GetI2CModule();
        m_gpio = m_board->GetGPIOModule();
        // dynamic_cast gives null when the board's module does not have this interface; the
        // ASSERT_TRUE below turns that into a failure.
        m_wire = dynamic_cast<IKVExtGSOWModule*>(m_board->GetExtendedModule(KV_EXT_GSOW_MODULE));
        m_commands = dynamic_cast<IKVExtCustomizedCommandModule*>(
            m_board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
        ASSERT_TRUE(m_i2c && m_gpio && m_wire && m_commands);
    }
    // m_board is null when a test has disconnected by itself or has called Connect without Open;
    // the check then skips the disconnect.
    void TearDown() override {
        if (m_board) Disconnect(m_board);
    }

    // A write with neither register nor data puts only the slave address on the wire, so the
    // result says just whether the chip acknowledges: KV_BB_SUCCESS or KV_BB_ADDRESS_NACK.
    int Probe() {
        __I2CTRANSACTION t = Transfer(kSlave, 0, 0, {});
        return m_i2c->I2CHLWrite(0, &t);
    }
    int WriteRegister(unsigned reg, std::vector<uint8_t> data) {
        __I2CTRANSACTION t = Transfer(kSlave, 1, reg, std::move(data));
        return m_i2c->I2CHLWrite(0, &t);
    }
    // The reset pulse, then the pattern with `count` at `timing`.
    void Enter(const std::vector<uint8_t>& pattern = kEntry, int timing = 4411, uint16_t count = 4,
               bool drivesWire = true) {
        // Pin 34 is the reset pin. Going low and then high is the pulse that makes the chip listen
        // for a pattern; without it even a correct pattern is ignored.
        m_gpio->GPIOSetDirection(34, 1);
        m_gpio->GPIOSetLevel(34, 0);
        m_gpio->GPIOSetLevel(34, 1);
        // The chip takes the pattern only while pin 32 drives the wire; the case with the pin
        // released leaves this step out.
        if (drivesWire) m_gpio->GPIOSetDirection(32, 1);
        // The timing is in bits per second and must be set before the pattern is sent.
        m_wire->GSOWConfigure(timing, 2);
        std::vector<uint8_t> buffer(KV_GSOW_PATTERN_BUFFER_SIZE);
        // The buffer starts with the number of 32-bit words, low byte first, and the pattern
        // follows at offset 2. A count of 4 gives 04 00 and sends 16 bytes. The whole pattern is
        // copied whatever the count is, so a small count cuts it on the wire and a large one pads
        // it with the buffer's zeros.
        buffer[0] = static_cast<uint8_t>(count);
        buffer[1] = static_cast<uint8_t>(count >> 8);
        std::copy(pattern.begin(), pattern.end(), buffer.begin() + 2);
        m_wire->GSOWSend(buffer.data(), 0);
        m_gpio->GPIOSetDirection(32, 0);
        // Leaving the reset pin low keeps the mode, since it is the next rise that ends it.
        m_gpio->GPIOSetLevel(34, 0);
    }
    // Writes 0x01 and then 0x03 to register 0x02, then the area to register 0xF5: 0x82 for Main,
    // 0x83 for Info. It stops at the first write that fails. Success means only that the writes
    // were acknowledged: a skipped step or an unknown area shows up later, when a command is
    // refused.
    int OpenArea(uint8_t select) {
        int result = WriteRegister(0x02, {0x01});
        if (result == 0) result = WriteRegister(0x02, {0x03});
        if (result == 0) result = WriteRegister(0xF5, {select, 0x00});
        return result;
    }
    // The reply comes back in the buffer that carried the request. The size the caller gave the
    // reply vector decides how many bytes are copied, and they are copied even when the command
    // failed, so check the result before using them. The data must fit the command's buffer.
    int Command(uint32_t code, std::vector<uint8_t> data, std::vector<uint8_t>* reply = nullptr) {
        __SKVCustomizedCommand c{};
        c.code = code;
        c.length = static_cast<uint32_t>(data.size());
        std::copy(data.begin(), data.end(), c.data);
        const int result = m_commands->ExecuteCommand(&c);
        if (reply) reply->assign(c.data, c.data + reply->size());
        return result;
    }
    // Code 9, code 4 at the area-relative word address with the byte offset, then code 5.
    int Write(uint32_t areaOffset, const std::vector<uint8_t>& bytes) {
        // The low four bits hold bits 8 to 11 of the word address, bits 4 and 5 the byte within
        // the word. Offset 0x3FFA is word 0xFFE, byte 2: the tag is 0x0F | 0x20 = 0x2F, and the
        // second byte of code 4 is 0xFE.
        const uint8_t tag = static_cast<uint8_t>(((areaOffset / 1024) & 0x0F) | (areaOffset & 3) << 4);
        int result = Command(9, {kSlave});
        if (result == 0) result = Command(4, {tag, static_cast<uint8_t>(areaOffset / 4)});
        // Code 5 has to repeat the tag of code 4, followed by 0x08, or the chip refuses it.
        std::vector<uint8_t> data{tag, 0x08};
        data.insert(data.end(), bytes.begin(), bytes.end());
        if (result == 0) result = Command(5, data);
        return result;
    }
    // Code 9, then code 6 at the full word address.
    int Read(uint32_t word, std::vector<uint8_t>& bytes) {
        int result = Command(9, {kSlave});
        const auto n = static_cast<uint16_t>(bytes.size());
        if (result == 0)
            result = Command(6, {uint8_t(word >> 8), uint8_t(word), uint8_t(n >> 8), uint8_t(n)}, &bytes);
        return result;
    }

    // Null means no connection. The module pointers below are fetched from this board and renewed
    // by each Open.
    IKVBridgeBoard* m_board = nullptr;
    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
    IKVExtGSOWModule* m_wire = nullptr;
    IKVExtCustomizedCommandModule* m_commands = nullptr;
};

TEST_F(MtpChip, AnswersOnlyAfterMtpModeEntryWithItsId) {
    Open();
    EXPECT_EQ(Probe(), KV_BB_ADDRESS_NACK);
    EXPECT_EQ(Command(9, {kSlave}), KV_BB_ADDRESS_NACK);
    Enter();
    EXPECT_EQ(Probe(), KV_BB_SUCCESS);
    // Register 0 gives four ID bytes and then the name, filled up with zeros to 16 bytes: 20 in
    // all.
    __I2CTRANSACTION id = Transfer(kSlave, 1, 0x00, std::vector<uint8_t>(20));
    ASSERT_EQ(m_i2c->I2CHLRead(0, &id), KV_BB_SUCCESS);
    EXPECT_EQ(Data(id), (std::vector<uint8_t>{0x46, 0x31, 0x0A, 0x01, 'M', 'T', 'P', '4', '6', '3', '1', 0, 0, 0, 0,
                                              0, 0, 0, 0, 0}));
    unsigned int code = 0;
    ASSERT_EQ(m_commands->GetSupportedCommandCount(), 4);
    // The order in which the codes are listed is left open.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(m_commands->GetSupportedCommand(i, &code), 0);
        EXPECT_TRUE(code == 4 || code == 5 || code == 6 || code == 9) << code;
    }
}

struct EntryCase {
    const char* what;
    std::vector<uint8_t> pattern;
    int timing;
    uint16_t count;
    bool drivesWire;
    bool enters;
};
// gtest finds this overload through the argument's namespace and prints the case by its
// description instead of its raw bytes.
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }

class MtpChipEntry : public MtpChip, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(MtpChipEntry, NeedsThePatternAtItsTimingWithTheWireDriven) {
    Open();
    const EntryCase& c = GetParam();
    Enter(c.pattern, c.timing, c.count, c.drivesWire);
    EXPECT_EQ(Probe(), c.enters ? KV_BB_SUCCESS : KV_BB_ADDRESS_NACK);
}

// The ten pattern bytes need two and a half words. Three or four words therefore carry them all,
// with zeros behind, while two words stop after eight bytes and lose 0x0F 0xF0. The case with the
// last byte wrong shows that the comparison reaches the tenth byte.
INSTANTIATE_TEST_SUITE_P(
    Patterns, MtpChipEntry,
    ::testing::Values(EntryCase{"pattern in four words", kEntry, 4411, 4, true, true},
                      EntryCase{"pattern in three words", kEntry, 4411, 3, true, true},
                      EntryCase{"other timing", kEntry, 16000, 4, true, false},
                      EntryCase{"wire pin released", kEntry, 4411, 4, false, false},
                      EntryCase{"other pattern", {0xA5, 0x46, 0x31, 0x5B}, 4411, 4, true, false},
                      EntryCase{"last byte wrong", {0xA5, 0x46, 0x31, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF1}, 4411, 4, true, false},
                      EntryCase{"two words cut the pattern", kEntry, 4411, 2, true, false},
                      EntryCase{"idle pattern", {0xFF, 0xFF, 0xFF, 0xFF}, 4411, 1, true, false}),
    CaseName());

// Repeats the steps of Enter except for the pulse on pin 34. Wire pin, timing and pattern are
// right, so the missing pulse is the one reason left for the refusal.
TEST_F(MtpChip, PatternCountsOnlyAfterAResetPulse) {
    Open();
    m_gpio->GPIOSetDirection(32, 1);
    m_wire->GSOWConfigure(4411, 2);
    std::vector<uint8_t> buffer(KV_GSOW_PATTERN_BUFFER_SIZE);
    buffer[0] = 4;
    std::copy(kEntry.begin(), kEntry.end(), buffer.begin() + 2);
    m_wire->GSOWSend(buffer.data(), 0);
    EXPECT_EQ(Probe(), KV_BB_ADDRESS_NACK);
}

TEST_F(MtpChip, ResetPinLowKeepsTheModeAndTheNextPulseEndsIt) {
    Open();
    Enter();
    // Enter has already left the pin low, so this changes no level; the rise further down is what
    // ends the mode.
    m_gpio->GPIOSetLevel(34, 0);
    EXPECT_EQ(Probe(), KV_BB_SUCCESS);
    m_gpio->GPIOSetLevel(34, 1);
    EXPECT_EQ(Probe(), KV_BB_ADDRESS_NACK);
}

TEST_F(MtpChip, AreasKeepTheirBytesAndCellsRewrite) {
    Open();
    Enter();
    ASSERT_EQ(OpenArea(0x82), 0);
    // Main has 16 KiB, so these are its last eight bytes, words 0x0FFE and 0x0FFF. The next write
    // replaces the third of them, 3, with 0xAA and leaves its neighbours alone, with no erase in
    // between.
    ASSERT_EQ(Write(0x3FF8, {1, 2, 3, 4, 5, 6, 7, 8}), 0);
    ASSERT_EQ(Write(0x3FFA, {0xAA}), 0) << "a write may start inside a word";
    ASSERT_EQ(OpenArea(0x83), 0);
    ASSERT_EQ(Write(0x0000, {9, 10, 11, 12}), 0);
    ASSERT_EQ(Write(0x0000, {13}), 0);

    std::vector<uint8_t> info(4);
    ASSERT_EQ(Read(0x1000, info), 0);
    EXPECT_EQ(info, (std::vector<uint8_t>{13, 10, 11, 12}));
    // Info was selected last, and a Main address is refused while Info is open.
    ASSERT_EQ(OpenArea(0x82), 0);
    std::vector<uint8_t> main(8);
    ASSERT_EQ(Read(0x0FFE, main), 0);
    EXPECT_EQ(main, (std::vector<uint8_t>{1, 2, 0xAA, 4, 5, 6, 7, 8}));
    std::vector<uint8_t> fresh(4);
    ASSERT_EQ(Read(0x0000, fresh), 0);
    EXPECT_EQ(fresh, (std::vector<uint8_t>(4, 0xFF))) << "factory cells read erased";
}

// One command the chip must refuse, with the state it is refused in. The register writes run in
// the order given and must each succeed, so that the expected result belongs to the command alone.
struct RefusalCase {
    const char* what;
    std::vector<std::pair<unsigned, std::vector<uint8_t>>> registers;  // writes before the command
    bool addressed;                                                    // code 9 first
    uint32_t code;
    std::vector<uint8_t> data;
    int result;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class MtpChipRefusal : public MtpChip, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MtpChipRefusal, FailsTheCommand) {
    Open();
    Enter();
    const RefusalCase& c = GetParam();
    for (const auto& [reg, data] : c.registers) ASSERT_EQ(WriteRegister(reg, data), 0);
    if (c.addressed) {
        ASSERT_EQ(Command(9, {kSlave}), 0);
    }
    EXPECT_EQ(Command(c.code, c.data), c.result);
}

using Registers = std::vector<std::pair<unsigned, std::vector<uint8_t>>>;
// The same writes as in OpenArea, held as data so that cases can use them whole while others spell
// out a sequence with a step missing, swapped or changed.
const Registers kMainOpen = {{0x02, {0x01}}, {0x02, {0x03}}, {0xF5, {0x82, 0x00}}};
const Registers kInfoOpen = {{0x02, {0x01}}, {0x02, {0x03}}, {0xF5, {0x83, 0x00}}};

// The addresses sit right at the limits. Main ends at word 0x0FFF, so 0x1000 is the first beyond
// it. Info's last word is 0x11DF, or 0x1DF within the area: eight bytes from there run four too
// far, and a start at 0x1E0 is one word too late.
INSTANTIATE_TEST_SUITE_P(
    Commands, MtpChipRefusal,
    ::testing::Values(
        RefusalCase{"read without access", {{0xF5, {0x82, 0x00}}}, true, 6, {0, 0, 0, 4}, KV_BB_COMMAND_FAILED},
        RefusalCase{"read without area", {{0x02, {0x01}}, {0x02, {0x03}}}, true, 6, {0, 0, 0, 4},
                    KV_BB_COMMAND_FAILED},
        RefusalCase{"access opened out of order", {{0x02, {0x03}}, {0xF5, {0x82, 0x00}}}, true, 6, {0, 0, 0, 4},
                    KV_BB_COMMAND_FAILED},
        RefusalCase{"area of another value", {{0x02, {0x01}}, {0x02, {0x03}}, {0xF5, {0x84, 0x00}}}, true, 6,
                    {0, 0, 0, 4}, KV_BB_COMMAND_FAILED},
        RefusalCase{"read without code 9", kMainOpen, false, 6, {0, 0, 0, 4}, KV_BB_COMMAND_FAILED},
        RefusalCase{"code 9 for another slave", kMainOpen, false, 9, {0x1B}, KV_BB_ADDRESS_NACK},
        RefusalCase{"main read beyond main", kMainOpen, true, 6, {0x10, 0x00, 0, 4}, KV_BB_COMMAND_FAILED},
        RefusalCase{"info read at a main address", kInfoOpen, true, 6, {0x0F, 0xFE, 0, 4}, KV_BB_COMMAND_FAILED},
        RefusalCase{"info read past its end", kInfoOpen, true, 6, {0x11, 0xDF, 0, 8}, KV_BB_COMMAND_FAILED},
        RefusalCase{"write start beyond info", kInfoOpen, true, 4, {0x01, 0xE0}, KV_BB_COMMAND_FAILED},
        RefusalCase{"write without start", kMainOpen, true, 5, {0x00, 0x08, 0x55}, KV_BB_COMMAND_FAILED}),
    CaseName());

// The start is the last word of Info, with room for four bytes. The refused chunks neither write
// nor move the position, since the two accepted ones still fill the word from its first byte.
TEST_F(MtpChip, WriteMustRepeatTheStartByteAndStayInItsArea) {
    Open();
    Enter();
    ASSERT_EQ(OpenArea(0x83), 0);
    ASSERT_EQ(Command(9, {kSlave}), 0);
    ASSERT_EQ(Command(4, {0x01, 0xDF}), 0);  // the Info area's last word
    EXPECT_EQ(Command(5, {0x00, 0x08, 1}), KV_BB_COMMAND_FAILED) << "another start byte";
    EXPECT_EQ(Command(5, {0x01, 0x09, 1}), KV_BB_COMMAND_FAILED) << "no 0x08 mark";
    EXPECT_EQ(Command(5, {0x01, 0x08, 1, 2, 3, 4, 5}), KV_BB_COMMAND_FAILED) << "past the area's end";
    ASSERT_EQ(Command(5, {0x01, 0x08, 1, 2}), 0);
    ASSERT_EQ(Command(5, {0x01, 0x08, 3, 4}), 0) << "each chunk continues where the last ended";
    std::vector<uint8_t> back(4);
    ASSERT_EQ(Read(0x11DF, back), 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(MtpChip, MemoryAndModeOutliveTheConnection) {
    Open("State=state/board0.state\n");
    Enter();
    ASSERT_EQ(OpenArea(0x83), 0);
    ASSERT_EQ(Write(0x100, {0x5A, 0xA5}), 0);
    Disconnect(m_board);
    // Keeps TearDown from disconnecting the old board again should the second Open fail.
    m_board = nullptr;
    Open("State=state/board0.state\n");
    // There is no second Enter here, so the answer can only come from the mode kept in the state
    // file.
    EXPECT_EQ(Probe(), KV_BB_SUCCESS);
    std::vector<uint8_t> back(2);
    ASSERT_EQ(OpenArea(0x83), 0);
    ASSERT_EQ(Read(0x1040, back), 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{0x5A, 0xA5}));
}

TEST_F(MtpChip, IdAndNameKeysGiveTheChipAnotherId) {
    Open("ID=01020304\nName=A\n");
    Enter();
    __I2CTRANSACTION id = Transfer(kSlave, 1, 0x00, std::vector<uint8_t>(6));
    ASSERT_EQ(m_i2c->I2CHLRead(0, &id), KV_BB_SUCCESS);
    EXPECT_EQ(Data(id), (std::vector<uint8_t>{1, 2, 3, 4, 0x41, 0}));
}

TEST_F(MtpChip, MalformedIdOrNameKeepsTheBoardFromConnecting) {
    // Connect is called directly because Open would fail the test on a null board. The ID is
    // refused for its prefix and length, and the name below has 17 characters, one more than fits.
    WriteBench("[Board0]\nChip=4631-mtp\nID=0x12\n");
    EXPECT_EQ(Connect(), nullptr);
    EXPECT_NE(BenchLog().find("ID=0x12 must be 8 hexadecimal digits"), std::string::npos) << BenchLog();
    WriteBench("[Board0]\nChip=4631-mtp\nName=ABCDEFGHIJKLMNOPQ\n");
    EXPECT_EQ(Connect(), nullptr);
    EXPECT_NE(BenchLog().find("Name=ABCDEFGHIJKLMNOPQ is longer than 16 characters"), std::string::npos) << BenchLog();
}

}  // namespace
