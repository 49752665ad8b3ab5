// The simulated 912x from its bus side: supply, programming-mode entry, the
// slaves and registers, the OTP physics, its state and its fault keys.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "benchsim/chips/912x/AC912xFacts.h"
#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

using namespace benchsim::ac912x;

// The page buffer's CRC-8: polynomial 0x07, MSB first, initial 0.
uint8_t Crc8(const std::vector<uint8_t>& bytes) {
    // The product is computed in int and the cast back to a byte drops the bit shifted out at the
    // top. Shift binds tighter than xor, so the polynomial is applied after the shift. For the
    // single byte 0x01, seven shifts give 0x80, and the eighth sees the top bit set and leaves
    // 0x07.
    uint8_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint8_t>(crc & 0x80 ? crc << 1 ^ 0x07 : crc << 1);
    }
    return crc;
}

// Drives one simulated board through its I2C, GPIO and GSOW modules. A test calls Open first, then
// PowerUp, because the slaves answer address NACK until the supply is on and the entry sequence
// has been taken. Commands to the OTP slave are plain writes whose first byte selects what the
// next read returns.
class AC912xChip : public BenchTest {
protected:
    // The pointer is null when Connect gave no board, which is the expected outcome in the test of
    // refused keys.
    void TearDown() override {
        if (m_board) Disconnect(m_board);
    }
    // Writes the bench file and connects. The keys land in the board's own section, after State,
    // while main is handed on separately. It reports failure as false instead of asserting, so
    // that a test can also expect a refusal. When a module is missing the board stays in m_board
    // and TearDown disconnects it.
    bool Open(const std::string& keys = "", const std::string& main = "") {
        WriteBench("[Board0]\nChip=912x\nState=chip.state\n" + keys, 1, main);
        m_board = Connect();
        if (!m_board) return false;
        m_i2c = m_board->GetI2CModule();
        m_gpio = m_board->GetGPIOModule();
        // The getter returns the general extended-module type. A null or a module of another type
        // becomes null here, and Open then returns false.
        m_wire = dynamic_cast<IKVExtGSOWModule*>(m_board->GetExtendedModule(KV_EXT_GSOW_MODULE));
        return m_i2c && m_gpio && m_wire;
    }
    // Opens without keys, so fault keys given to the first Open are not carried over; what
    // persists must come through the state file. The pointer is cleared in between so that
    // TearDown cannot disconnect the same board twice.
    void Reconnect() {
        Disconnect(m_board);
        m_board = nullptr;
        ASSERT_TRUE(Open());
    }
    // An ASSERT in a void helper like this one leaves the helper and not the test: the failure is
    // recorded and the calling test goes on.
    void Supply(bool on) {
        ASSERT_EQ(m_gpio->GPIOSetDirection(SUPPLY_PIN, 1), 0);
        ASSERT_EQ(m_gpio->GPIOSetLevel(SUPPLY_PIN, on ? 1 : 0), 0);
    }
    // The entry sequence with what may be varied: mode pin, timing, pattern.
    void Enter(bool modeHigh = true, int timing = WIRE_TIMING, std::vector<uint8_t> pattern = {}) {
        // An empty pattern means the real one. sizeof serves as the element count because the
        // elements are single bytes.
        if (pattern.empty()) pattern.assign(ENTRY_PATTERN, ENTRY_PATTERN + sizeof ENTRY_PATTERN);
        ASSERT_EQ(m_gpio->GPIOSetDirection(MODE_PIN, 1), 0);
        ASSERT_EQ(m_gpio->GPIOSetLevel(MODE_PIN, modeHigh ? 1 : 0), 0);
        ASSERT_EQ(m_gpio->GPIOSetDirection(WIRE_PIN, 1), 0);
        ASSERT_EQ(m_wire->GSOWConfigure(timing, 2), 0);
        // The buffer starts as zeros, so byte 1 and whatever the pattern does not fill up to the
        // next 32-bit word go out as zero.
        std::vector<uint8_t> buffer(KV_GSOW_PATTERN_BUFFER_SIZE, 0);
        // Rounds up to whole words: a pattern of ten bytes gives 13 / 4 = 3 words, one of four
        // bytes gives 7 / 4 = 1.
        buffer[0] = static_cast<uint8_t>((pattern.size() + 3) / 4);  // in 32-bit words
        // The pattern starts after a two-byte header. The copy has no bounds check, so a pattern
        // may have at most KV_GSOW_PATTERN_BUFFER_SIZE - 2 bytes.
        std::copy(pattern.begin(), pattern.end(), buffer.begin() + 2);
        ASSERT_EQ(m_wire->GSOWSend(buffer.data(), 0), 0);
        // The wire is released and the mode pin lowered after the send. The chip stays in
        // programming mode regardless, as the tests talk to it afterwards, and a second Enter has
        // to raise the mode pin again.
        ASSERT_EQ(m_gpio->GPIOSetDirection(WIRE_PIN, 0), 0);
        ASSERT_EQ(m_gpio->GPIOSetLevel(MODE_PIN, 0), 0);
    }
    // The supply has to come first: a pattern sent to an unpowered chip has no effect.
    void PowerUp() {
        Supply(true);
        Enter();
    }
    // The register length is 0, so the command byte travels as the first data byte. The raw result
    // is returned because several tests expect a NACK.
    int Write(uint8_t slave, std::vector<uint8_t> bytes) {
        __I2CTRANSACTION t = Transfer(slave, 0, 0, std::move(bytes));
        return m_i2c->I2CHLWrite(0, &t);
    }
    // The zero-filled vector sets how many bytes are asked for. A failed read gives an empty
    // vector, which cannot equal an expected value with bytes in it; pass result to check the code
    // itself.
    std::vector<uint8_t> ReadBytes(uint8_t slave, size_t count, int* result = nullptr) {
        __I2CTRANSACTION t = Transfer(slave, 0, 0, std::vector<uint8_t>(count));
        const int r = m_i2c->I2CHLRead(0, &t);
        if (result) *result = r;
        return r == 0 ? Data(t) : std::vector<uint8_t>{};
    }
    // Selects the status register, then reads it. A failed read yields 0xEE and not 0, since 0 is
    // what the tests take for done without error.
    uint8_t Status() {
        EXPECT_EQ(Write(OTP_SLAVE, {STATUS}), 0);
        const std::vector<uint8_t> status = ReadBytes(OTP_SLAVE, 1);
        return status.empty() ? 0xEE : status[0];
    }
    // The word address goes out low byte first: word 4095, 0x0FFF, is sent as 0xFF, 0x0F. It
    // counts words of four bytes, not bytes.
    void Point(uint16_t word) { ASSERT_EQ(Write(OTP_SLAVE, {ADDRESS, uint8_t(word & 0xFF), uint8_t(word >> 8)}), 0); }
    std::vector<uint8_t> Word(uint16_t word) {
        Point(word);
        EXPECT_EQ(Write(OTP_SLAVE, {WORD_READ}), 0);
        return ReadBytes(OTP_SLAVE, 4);
    }
    // The command byte and the four data bytes must go in one transfer, hence the insert at the
    // front. The status that follows is 0 when the word holds what was asked and VERIFY_ERROR when
    // a burnt bit was asked to be blank.
    uint8_t BurnWord(uint16_t word, std::vector<uint8_t> bytes) {
        Point(word);
        bytes.insert(bytes.begin(), WORD_WRITE);
        EXPECT_EQ(Write(OTP_SLAVE, bytes), 0);
        return Status();
    }
    // Sets the range, runs the command over it, then selects the result and reads it, in that
    // order. The command can be replaced by a margin read, which uses the same range. The word at
    // last is not covered, so one word n is given as n, n + 1.
    uint32_t RangeCrc(uint16_t first, uint16_t last, uint8_t command = RANGE_CRC) {
        EXPECT_EQ(Write(OTP_SLAVE, {RANGE, uint8_t(first), uint8_t(first >> 8), uint8_t(last), uint8_t(last >> 8)}), 0);
        EXPECT_EQ(Write(OTP_SLAVE, {COMMAND, command}), 0);
        EXPECT_EQ(Write(OTP_SLAVE, {RANGE_RESULT}), 0);
        const std::vector<uint8_t> value = ReadBytes(OTP_SLAVE, 4);
        // The result comes low byte first. The top byte is widened to unsigned before its shift,
        // because as an int a byte of 0x80 or more would be shifted into the sign bit.
        return value.size() == 4 ? value[0] | value[1] << 8 | value[2] << 16 | uint32_t(value[3]) << 24 : 0;
    }

    // Open fetches the three module pointers anew for each connection; only the board itself is
    // handed to Disconnect.
    IKVBridgeBoard* m_board = nullptr;
    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
    IKVExtGSOWModule* m_wire = nullptr;
};

// One variation of the entry sequence and whether the chip should then answer its control slave.
struct SEntryCase {
    const char* what;
    bool modeHigh;
    int timing;
    std::vector<uint8_t> pattern;
    bool enters;
    // GoogleTest finds this through the argument's type and prints the case by its text instead of
    // its raw bytes.
    friend void PrintTo(const SEntryCase& c, std::ostream* os) { *os << c.what; }
};

// The fixture already derives from a test class, so the parameter comes in through the interface
// and not through TestWithParam, which would bring a second test base.
class AC912xEntry : public AC912xChip, public ::testing::WithParamInterface<SEntryCase> {};

TEST_P(AC912xEntry, ProgrammingModeNeedsPinsTimingAndPattern) {
    ASSERT_TRUE(Open()) << BenchLog();
    Supply(true);
    EXPECT_EQ(Write(CONTROL_SLAVE, {0x00}), KV_BB_ADDRESS_NACK) << "silent before the entry";
    Enter(GetParam().modeHigh, GetParam().timing, GetParam().pattern);
    EXPECT_EQ(Write(CONTROL_SLAVE, {0x00}), GetParam().enters ? 0 : KV_BB_ADDRESS_NACK);
}

// The cases take the pattern from the chip's facts, whole or cut short, so a changed pattern
// reaches them without an edit here.
const std::vector<uint8_t> kWhole(ENTRY_PATTERN, ENTRY_PATTERN + sizeof ENTRY_PATTERN);

// Only the first case enters. The mode-pin and timing cases send the whole pattern, so their
// refusal can come from nothing but the pin or the timing.
INSTANTIATE_TEST_SUITE_P(
    Bench, AC912xEntry,
    ::testing::Values(SEntryCase{"the whole pattern", true, WIRE_TIMING, kWhole, true},
                      SEntryCase{"its first eight bytes", true, WIRE_TIMING, {kWhole.begin(), kWhole.begin() + 8}, false},
                      SEntryCase{"one wrong byte", true, WIRE_TIMING, {0x5A, 0xA5, 0x91, 0x2D}, false},
                      SEntryCase{"its last byte wrong", true, WIRE_TIMING, {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC3, 0x96, 0x68}, false},
                      SEntryCase{"mode pin low", false, WIRE_TIMING, kWhole, false},
                      SEntryCase{"another timing", true, 4411, kWhole, false},
                      SEntryCase{"the idle pattern", true, WIRE_TIMING, {0xFF, 0xFF, 0xFF, 0xFF}, false}),
    CaseName());

// The successful Enter in the middle shows that a chip which missed one pattern still takes a
// later one. After the second power-up Enter is left out on purpose, so the NACK shows that power
// alone does not restore the mode.
TEST_F(AC912xChip, UnpoweredItAnswersNothingAndLosesTheMode) {
    ASSERT_TRUE(Open()) << BenchLog();
    Enter();  // no supply: the pattern goes nowhere
    Supply(true);
    EXPECT_EQ(Write(CONTROL_SLAVE, {0x00}), KV_BB_ADDRESS_NACK);
    Enter();
    EXPECT_EQ(Write(CONTROL_SLAVE, {0x00}), 0);
    Supply(false);
    EXPECT_EQ(Write(OTP_SLAVE, {STATUS}), KV_BB_ADDRESS_NACK);
    Supply(true);
    EXPECT_EQ(Write(OTP_SLAVE, {STATUS}), KV_BB_ADDRESS_NACK) << "mode lost with the supply";
}

TEST_F(AC912xChip, AnswersItsIdAndVrr0StatusAfterAWake) {
    ASSERT_TRUE(Open("ID=AC9125\n")) << BenchLog();
    PowerUp();
    std::vector<uint8_t> id = {'A', 'C', '9', '1', '2', '5'};
    // A shorter id is filled up with zeros to ID_BYTES, and the slave returns the full length.
    id.resize(ID_BYTES, 0);
    EXPECT_EQ(ReadBytes(ID_SLAVE, ID_BYTES), id);
    int result = 0;
    ReadBytes(VRR0_SLAVE, 2, &result);
    EXPECT_EQ(result, KV_BB_ADDRESS_NACK) << "asleep";
    ASSERT_EQ(Write(CONTROL_SLAVE, {WAKE}), 0);
    EXPECT_EQ(ReadBytes(VRR0_SLAVE, 2), (std::vector<uint8_t>{0x00, 0x00}));
}

// Blank bits are ones and burning clears them, so a word ends up as its old value AND the value
// asked for. In the second burn 00 FF 0F FF and FF 00 F0 FF leave 00 00 00 FF. Bytes 0 and 2 then
// differ from the request, hence the verify error. The third burn asks for no blank bit over a
// burnt one and clears just the top bit of the last byte.
TEST_F(AC912xChip, ABurntBitNeverReturnsToBlank) {
    ASSERT_TRUE(Open()) << BenchLog();
    PowerUp();
    EXPECT_EQ(Word(5), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(BurnWord(5, {0x00, 0xFF, 0x0F, 0xFF}), 0);
    EXPECT_EQ(Word(5), (std::vector<uint8_t>{0x00, 0xFF, 0x0F, 0xFF}));
    // Asking for a blank bit where one is burnt: burns what it can, reports it.
    EXPECT_EQ(BurnWord(5, {0xFF, 0x00, 0xF0, 0xFF}), VERIFY_ERROR);
    EXPECT_EQ(Word(5), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(BurnWord(5, {0x00, 0x00, 0x00, 0x7F}), 0);
    EXPECT_EQ(Word(5), (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x7F}));
}

TEST_F(AC912xChip, PagesGoThroughTheCheckedPageBuffer) {
    ASSERT_TRUE(Open()) << BenchLog();
    PowerUp();
    std::vector<uint8_t> page(PAGE_BYTES);
    // Over 256 bytes each value occurs once, so a byte that is moved, lost or doubled shows in the
    // comparison.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i ^ 0xA5);
    const uint8_t crc = Crc8(page);
    // A load is 0x40, the 256 bytes and their CRC-8: as I2CHLWrite sends a
    // two-byte register 0x4000 + first byte with 256 data bytes.
    auto load = [&](uint8_t check) {
        Point(64);
        // The page's first byte travels as the low half of the register, so the data part starts
        // with byte 1.
        __I2CTRANSACTION t = Transfer(OTP_SLAVE, 2, (PAGE_DATA << 8) | page[0], std::vector<uint8_t>(PAGE_BYTES));
        // Bytes 1 to 255 fill data 0 to 254 and leave the last place for the CRC-8.
        std::copy(page.begin() + 1, page.end(), t.data);
        t.data[PAGE_BYTES - 1] = check;
        return m_i2c->I2CHLWrite(0, &t);
    };
    // With a wrong CRC-8 it is refused, and a program then burns nothing.
    ASSERT_EQ(load(static_cast<uint8_t>(crc + 1)), 0);
    EXPECT_EQ(Status(), BUFFER_ERROR);
    // The program command itself is still acknowledged; the refusal shows in the cells, which stay
    // blank.
    ASSERT_EQ(Write(OTP_SLAVE, {COMMAND, PAGE_PROGRAM}), 0);
    EXPECT_EQ(Word(64), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(load(crc), 0);
    EXPECT_EQ(Status(), 0);
    ASSERT_EQ(Write(OTP_SLAVE, {COMMAND, PAGE_PROGRAM}), 0);
    EXPECT_EQ(Status(), 0);
    // A page is 64 words of four bytes, so the one loaded at word 64 ends with word 127. Checking
    // its last word shows that the whole length was burnt.
    EXPECT_EQ(Word(64 + 63), (std::vector<uint8_t>(page.end() - 4, page.end())));
    // Read back: page read, page data, its CRC-8.
    Point(64);
    // The page read fills the page buffer from the cells; the data and the CRC-8 are then each
    // selected by a write of their own before being read.
    ASSERT_EQ(Write(OTP_SLAVE, {COMMAND, PAGE_READ}), 0);
    EXPECT_EQ(Status(), 0);
    ASSERT_EQ(Write(OTP_SLAVE, {PAGE_DATA}), 0);
    EXPECT_EQ(ReadBytes(OTP_SLAVE, PAGE_BYTES), page);
    ASSERT_EQ(Write(OTP_SLAVE, {PAGE_CRC}), 0);
    EXPECT_EQ(ReadBytes(OTP_SLAVE, 1), std::vector<uint8_t>{crc});
    // A page that would run past the last word is not read.
    Point(WORDS - 10);
    // Ten words are left from here and a page needs 64.
    ASSERT_EQ(Write(OTP_SLAVE, {COMMAND, PAGE_READ}), 0);
    EXPECT_EQ(Status(), READ_ERROR);
}

TEST_F(AC912xChip, RangeCrcCoversTheWordsBeforeTheLast) {
    ASSERT_TRUE(Open()) << BenchLog();
    PowerUp();
    // 2047 words of four bytes are 8,188: the word at last is left out.
    EXPECT_EQ(RangeCrc(0, 2047), 0x53D36BD2u) << "8,188 blank bytes";
    EXPECT_EQ(RangeCrc(2048, 4095), 0x53D36BD2u);
    EXPECT_EQ(RangeCrc(7, 7), 0u) << "a single word: nothing before it";
    ASSERT_EQ(BurnWord(0, {'a', 'b', 'c', 0xFF}), 0);
    // Word 1 is burnt to something other than blank, so the expected value holds only if the range
    // stops before it.
    ASSERT_EQ(BurnWord(1, {0x00, 0x00, 0x00, 0x00}), 0);
    // "abc" and 0xFF, against the CRC-32 of the same four bytes.
    uint32_t crc = 0;
    for (uint8_t byte : {uint8_t('a'), uint8_t('b'), uint8_t('c'), uint8_t(0xFF)}) {
        // Each byte enters at the top because this CRC runs most significant bit first. It starts
        // at 0 and has no final xor, which is also why an empty range gives 0.
        crc ^= uint32_t(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
    }
    EXPECT_EQ(RangeCrc(0, 1), crc);
}

// Two bytes set a trim register; its number alone selects it for the next read. The supply cycle
// needs the full PowerUp, since the mode is lost along with the trim value.
TEST_F(AC912xChip, TrimRegistersReadBackAndResetWithTheSupply) {
    ASSERT_TRUE(Open()) << BenchLog();
    PowerUp();
    ASSERT_EQ(Write(OTP_SLAVE, {TRIM + 2, 0x0C}), 0);
    ASSERT_EQ(Write(OTP_SLAVE, {TRIM + 2}), 0);
    EXPECT_EQ(ReadBytes(OTP_SLAVE, 1), std::vector<uint8_t>{0x0C});
    Supply(false);
    PowerUp();
    ASSERT_EQ(Write(OTP_SLAVE, {TRIM + 2}), 0);
    EXPECT_EQ(ReadBytes(OTP_SLAVE, 1), std::vector<uint8_t>{0x00});
}

TEST_F(AC912xChip, KeepsItsCellsInTheStateFile) {
    ASSERT_TRUE(Open()) << BenchLog();
    PowerUp();
    ASSERT_EQ(BurnWord(100, {1, 2, 3, 4}), 0);
    // The new connection has to be powered and entered again, so the word can come only from the
    // state file. Its four different bytes also show that their order is kept.
    Reconnect();
    PowerUp();
    EXPECT_EQ(Word(100), (std::vector<uint8_t>{1, 2, 3, 4}));
}

// The weak bit is given by byte address: 0x101 is the second byte of word 0x40, whose bytes are
// 0x100 to 0x103. Mask 0x10 picks the bit that may read blank, that is as 1, though it was burnt.
TEST_F(AC912xChip, AWeakBitReadsBlankOnlyUnderItsMarginCondition) {
    ASSERT_TRUE(Open("WeakBit=0x101\nWeakBitMask=0x10\nWeakBitMargin=1\n")) << BenchLog();
    PowerUp();
    ASSERT_EQ(BurnWord(0x40, {0x00, 0x00, 0x00, 0x00}), 0);
    // The bit shows blank for the second entry alone, where reference A and the high margin meet.
    // The third entry follows it directly and shows that the effect goes away with the next
    // command.
    struct Condition {
        uint8_t trim0;
        uint8_t command;
        uint8_t second;  // byte 0x101 as read afterwards
    } conditions[] = {{TRIM0_REFERENCE_A, RANGE_CRC, 0x00}, {TRIM0_REFERENCE_A, MARGIN_HIGH, 0x10},
                      {TRIM0_REFERENCE_A, MARGIN_LOW, 0x00}, {TRIM0_REFERENCE_B, MARGIN_HIGH, 0x00}};
    for (const Condition& c : conditions) {
        ASSERT_EQ(Write(OTP_SLAVE, {TRIM, c.trim0}), 0);
        // The CRC is not looked at; the command is run for what it does to the word read after it.
        // The range 0x40 to 0x41 covers word 0x40 alone.
        RangeCrc(0x40, 0x41, c.command);
        EXPECT_EQ(Status(), 0);
        EXPECT_EQ(Word(0x40), (std::vector<uint8_t>{0x00, c.second, 0x00, 0x00})) << int(c.trim0) << " " << int(c.command);
    }
}

TEST_F(AC912xChip, StuckBusyAndVrr0Faults) {
    ASSERT_TRUE(Open("StuckBusy=1\nVrr0Error=1\n")) << BenchLog();
    PowerUp();
    // Nothing has been programmed, so both busy bits come from the key. The mask keeps other
    // status bits out of the check.
    EXPECT_EQ(Status() & (PROGRAM_BUSY | WRITE_BUSY), PROGRAM_BUSY | WRITE_BUSY);
    ASSERT_EQ(Write(CONTROL_SLAVE, {WAKE}), 0);
    EXPECT_EQ(ReadBytes(VRR0_SLAVE, 2), (std::vector<uint8_t>{0x00, VRR0_FAULT}));
}

TEST_F(AC912xChip, ATrimRegisterThatReadsBackWrong) {
    ASSERT_TRUE(Open("TrimReadback=2\n")) << BenchLog();
    PowerUp();
    // Register 0 is the control and reads back as written; register 2, named by the key, returns
    // 0x0D for 0x0C.
    for (uint8_t n : {0, 2}) {
        ASSERT_EQ(Write(OTP_SLAVE, {uint8_t(TRIM + n), 0x0C}), 0);
        ASSERT_EQ(Write(OTP_SLAVE, {uint8_t(TRIM + n)}), 0);
        EXPECT_EQ(ReadBytes(OTP_SLAVE, 1), std::vector<uint8_t>{uint8_t(n == 2 ? 0x0D : 0x0C)}) << int(n);
    }
}

TEST_F(AC912xChip, APageThatReadsBackWithAWrongCrc8) {
    ASSERT_TRUE(Open("PageCrc8Error=0x104\n")) << BenchLog();
    PowerUp();
    // The page from word 0x41 holds byte 0x104; the page from word 0x42 does not.
    for (uint16_t word : {0x41, 0x42}) {
        Point(word);
        ASSERT_EQ(Write(OTP_SLAVE, {COMMAND, PAGE_READ}), 0);
        ASSERT_EQ(Write(OTP_SLAVE, {PAGE_DATA}), 0);
        const std::vector<uint8_t> page = ReadBytes(OTP_SLAVE, PAGE_BYTES);
        ASSERT_EQ(Write(OTP_SLAVE, {PAGE_CRC}), 0);
        // Taken over the bytes actually read, so the check shows that the data is consistent and
        // just the reported CRC-8 is one too high. The cast below lets 0xFF + 1 wrap to 0.
        const uint8_t crc = Crc8(page);
        EXPECT_EQ(ReadBytes(OTP_SLAVE, 1), std::vector<uint8_t>{uint8_t(word == 0x41 ? crc + 1 : crc)}) << word;
    }
}

TEST_F(AC912xChip, UnderWireTimingAPageProgramIsBusyForItsTime) {
    ASSERT_TRUE(Open("", "Timing=wire\n")) << BenchLog();
    PowerUp();
    Point(0);
    // The register's low byte is the page's first zero; the other 255 zeros and the CRC-8 are the
    // data.
    __I2CTRANSACTION load = Transfer(OTP_SLAVE, 2, PAGE_DATA << 8, std::vector<uint8_t>(PAGE_BYTES));
    ASSERT_EQ(m_i2c->I2CHLWrite(0, &load), 0);  // 256 zero bytes: their CRC-8 is 0
    using Clock = std::chrono::steady_clock;
    ASSERT_EQ(Write(OTP_SLAVE, {COMMAND, PAGE_PROGRAM}), 0);
    // Taken after the write has returned, so the chip's programming time started no later than
    // this point and has run out by the time the sleep below ends.
    const Clock::time_point programmed = Clock::now();
    const uint8_t first = Status();
    // The status is read well within the programming time, unless the
    // test was held up that long.
    if (Clock::now() - programmed < PAGE_PROGRAM_TIME) {
        EXPECT_EQ(first, PROGRAM_BUSY);
    }
    std::this_thread::sleep_until(programmed + PAGE_PROGRAM_TIME);
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(Word(0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(AC912xChip, KeysItCannotHonourKeepTheBoardAway) {
    for (const char* keys : {"WeakBitMargin=4\n", "WeakBit=16384\n", "ID=ABCDEFGHIJKLMNOPQRSTU\n", "TrimReadback=8\n",
                             "PageCrc8Error=16384\n"}) {
        // Each key is tried alone, and Open must fail for it.
        EXPECT_FALSE(Open(keys)) << keys;
        // The text before the equals sign is the key's name, which the bench log must mention so
        // that a user can find the bad entry.
        EXPECT_NE(BenchLog().find(std::string(keys).substr(0, std::string(keys).find('='))), std::string::npos) << BenchLog();
    }
}

}  // namespace
