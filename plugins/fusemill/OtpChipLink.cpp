/*
 * Drives the OTP chip through three board modules: GPIO pins for the supply and mode entry, a
 * single-wire pattern for mode entry, and I2C for register access. Page and word operations load a
 * word address first, then name a register or send a command, and reads and writes of cells build
 * on the same small register helpers. Board failures go to the shared failure recorder, while bad
 * answers from the chip are put into words by the private Problem overload. Page, word and range
 * calls neither power the chip nor retry mode entry, so SupplyOn and BusCheck belong before them.
 */
#include "plugins/fusemill/OtpChipLink.h"

#include <bit>
#include <cstring>
#include <vector>

#include "plugins/frame/Format.h"
#include "plugins/frame/I2CTransfer.h"
#include "plugins/frame/MillisecondWait.h"
#include "plugins/fusemill/OtpChecksums.h"

using namespace ac912x;

namespace {

// Programming waits scale with this count: 0xA5 has four 1 bits, which adds 4 ms to a word write
// and 2 ms to a page write.
unsigned OneBits(const uint8_t* data, size_t length) {
    unsigned n = 0;
    for (size_t i = 0; i < length; ++i) n += static_cast<unsigned>(std::popcount(data[i]));
    return n;
}

// A single-wire pattern buffer: the 16-bit count, then the pattern bytes.
std::vector<uint8_t> PatternBuffer(uint16_t count, const uint8_t* pattern, size_t length) {
    // Send hands over the pointer without a size, so the buffer has the module's full size however
    // short the pattern is.
    std::vector<uint8_t> buffer(KV_GSOW_PATTERN_BUFFER_SIZE, 0);
    // The count goes low byte first, so 4 becomes 04 00. It is independent of the byte length:
    // SetUp sends four bytes with a count of 1.
    buffer[0] = static_cast<uint8_t>(count & 0xFF);
    buffer[1] = static_cast<uint8_t>(count >> 8);
    std::memcpy(buffer.data() + 2, pattern, length);
    return buffer;
}

struct SRange {
    int32_t first;  // word addresses as the chip gets them
    uint32_t last;
};

// The last word is inclusive and an unaligned start widens the range: start 6, length 4 covers
// bytes 6 to 9 and gives words 1 to 2. The length must be at least 1, because the end is found by
// subtracting one.
SRange RangeOf(int32_t start, uint32_t length) {
    return {start / 4, (static_cast<uint32_t>(start) + length - 1) / 4};
}

}  // namespace

// Returns the code it was given so that a caller can record the text and leave in one statement.
// The text stays until the next problem or ClearProblem; a later success does not remove it.
int CKVOtpChipLink::Problem(int result, std::string text) {
    m_problem = std::move(text);
    return result;
}

int CKVOtpChipLink::SetDirection(int pin, int direction) {
    const int r = m_gpio->GPIOSetDirection(pin, direction);
    return m_failure ? m_failure->Note(r, KVFormat("Setting GPIO %d to %s", pin, direction ? "output" : "input")) : r;
}

int CKVOtpChipLink::SetLevel(int pin, int level) {
    const int r = m_gpio->GPIOSetLevel(pin, level);
    return m_failure ? m_failure->Note(r, KVFormat("Setting GPIO %d %s", pin, level ? "high" : "low")) : r;
}

int CKVOtpChipLink::Send(std::vector<uint8_t>& buffer, const char* what) {
    const int r = m_wire->GSOWSend(buffer.data(), 0);
    return m_failure ? m_failure->Note(r, what) : r;
}

// Only negative results stop the sequence. The wire pin is turned to input after the idle pattern
// has been sent, and ModeEntry makes it an output again for its own pattern.
int CKVOtpChipLink::SetUp() {
    auto noted = [this](int r, const std::string& what) { return m_failure ? m_failure->Note(r, what) : r; };
    int r = noted(m_wire->GSOWConfigure(GSOW_TIMING, GSOW_MODE), "Configuring the single-wire module");
    if (r < 0) return r;
    const uint8_t idle[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> buffer = PatternBuffer(1, idle, sizeof idle);
    if ((r = Send(buffer, "Sending the single-wire idle pattern")) < 0) return r;
    if ((r = SetDirection(PIN_WIRE, 0)) < 0) return r;
    return noted(m_i2c->I2CSetFrequency(BUS, KV_I2C_FREQUENCY_KHZ, I2C_KHZ), KVFormat("Setting the I2C bus to %u kHz", I2C_KHZ));
}

int CKVOtpChipLink::SupplyOn() {
    int r = SetDirection(PIN_SUPPLY, 1);
    if (r < 0) return r;
    r = SetLevel(PIN_SUPPLY, 1);
    // Non-negative board results are folded to 0, so a caller may treat any non-zero value as
    // failure.
    return r < 0 ? r : 0;
}

// Calls the GPIO module directly instead of the noting helpers, so a failure while switching off
// leaves the recorded bus failure as it was.
void CKVOtpChipLink::SupplyOff() {
    if (m_gpio->GPIOSetDirection(PIN_SUPPLY, 1) >= 0) m_gpio->GPIOSetLevel(PIN_SUPPLY, 0);
}

// The mode pin must be high while the pattern goes out, and the wire pin is an output just for
// that time. The result is not returned; BusCheck learns it by probing again.
void CKVOtpChipLink::ModeEntry() {
    if (SetDirection(PIN_MODE, 1) < 0) return;
    if (SetLevel(PIN_MODE, 1) < 0) return;
    if (SetDirection(PIN_WIRE, 1) < 0) return;
    if (m_wire->GSOWConfigure(GSOW_TIMING, GSOW_MODE) < 0) return;
    std::vector<uint8_t> buffer = PatternBuffer(4, MODE_ENTRY_PATTERN, sizeof MODE_ENTRY_PATTERN);
    if (Send(buffer, "Sending the programming-mode pattern") < 0) return;
    if (SetDirection(PIN_WIRE, 0) < 0) return;
    if (SetLevel(PIN_MODE, 0) < 0) return;
    KVWaitMilliseconds(WAIT_MODE_ENTRY);
}

int CKVOtpChipLink::BusProbe() {
    const uint8_t probe = PROBE_BYTE;
    return KVI2CWrite(m_i2c, BUS, SLAVE_PROBE, 0, 0, &probe, 1, m_failure);
}

int CKVOtpChipLink::BusCheck() {
    if (BusProbe() == 0) return 0;
    ModeEntry();
    return BusProbe();
}

int CKVOtpChipLink::WakeWrite() {
    // The wait comes before the write because ReadMemory calls this straight after powering up.
    KVWaitMilliseconds(WAIT_WAKE);
    const uint8_t wake = WAKE_BYTE;
    return KVI2CWrite(m_i2c, BUS, SLAVE_PROBE, 0, 0, &wake, 1, m_failure);
}

int CKVOtpChipLink::ReadIdAnswer(uint8_t answer[ID_BYTES]) {
    return KVI2CRead(m_i2c, BUS, SLAVE_ID, 0, 0, answer, ID_BYTES, m_failure);
}

int CKVOtpChipLink::ReadVrr0Status(uint8_t status[2]) {
    return KVI2CRead(m_i2c, BUS, SLAVE_VRR0, 0, 0, status, 2, m_failure);
}

// Sends the low byte first: word 0x1234 goes out as 34 12. Bits above the sixteenth are dropped,
// so the caller must have checked the range.
int CKVOtpChipLink::SetAddress(uint32_t wordAddress) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(wordAddress & 0xFF), static_cast<uint8_t>((wordAddress >> 8) & 0xFF)};
    return WriteRegister(REG_ADDRESS, bytes, 2);
}

// A register number without data selects that register for the RawRead that follows.
int CKVOtpChipLink::Command(uint8_t reg) { return WriteRegister(reg, nullptr, 0); }

int CKVOtpChipLink::WriteRegister(uint8_t reg, const uint8_t* data, size_t length) {
    // The 1 is the number of register address bytes. The raw transfers pass 0 and carry the
    // register in their data, and PageWrite passes 2.
    return KVI2CWrite(m_i2c, BUS, SLAVE_OTP, 1, reg, data, length, m_failure);
}

int CKVOtpChipLink::RawWrite(const uint8_t* data, size_t length) {
    return KVI2CWrite(m_i2c, BUS, SLAVE_OTP, 0, 0, data, length, m_failure);
}

int CKVOtpChipLink::RawRead(uint8_t* data, size_t length) {
    return KVI2CRead(m_i2c, BUS, SLAVE_OTP, 0, 0, data, length, m_failure);
}

int CKVOtpChipLink::ReadStatus(uint8_t& status) {
    const int r = Command(REG_STATUS);
    return r ? r : RawRead(&status, 1);
}

int CKVOtpChipLink::PageRead(uint32_t wordAddress, uint8_t destination[PAGE_BYTES]) {
    int r = SetAddress(wordAddress);
    const uint8_t command = CMD_PAGE_READ;
    if (!r) r = WriteRegister(REG_COMMAND, &command, 1);
    if (r) return r;
    KVWaitMilliseconds(WAIT_PAGE_READ);
    uint8_t status = 0;
    if ((r = ReadStatus(status))) return r;
    if (status & STATUS_READ_ERROR)
        return Problem(KV_MP_RAD_FAILED, KVFormat("the chip reports a read error (status 0x%02X)", status));
    // The destination is filled before the CRC-8 is checked, so after a mismatch it holds the
    // bytes that failed; use it only when the result is 0.
    if ((r = Command(REG_PAGE_DATA)) || (r = RawRead(destination, PAGE_BYTES))) return r;
    uint8_t crc = 0;
    if ((r = Command(REG_PAGE_CRC)) || (r = RawRead(&crc, 1))) return r;
    const uint8_t expected = KVOtpCrc8(destination, PAGE_BYTES);
    if (crc == expected) return 0;
    return Problem(KV_MP_RAD_FAILED, KVFormat("the chip's page CRC-8 0x%02X does not match the bytes read (0x%02X)",
                                              crc, expected));
}

int CKVOtpChipLink::PageWrite(uint32_t wordAddress, const uint8_t source[PAGE_BYTES], int writeDelay, int writeRetry) {
    int r = SetAddress(wordAddress);
    if (r) return r;
    // The first byte rides in the low half of the two-byte register address.
    uint8_t payload[PAGE_BYTES];
    std::memcpy(payload, source + 1, PAGE_BYTES - 1);
    // The CRC-8 covers the whole page, including the first byte that travels in the register
    // address. It takes the place that byte left, so the payload is still PAGE_BYTES long.
    payload[PAGE_BYTES - 1] = KVOtpCrc8(source, PAGE_BYTES);
    if ((r = KVI2CWrite(m_i2c, BUS, SLAVE_OTP, 2, REG_PAGE_WRITE + source[0], payload, PAGE_BYTES, m_failure))) return r;
    KVWaitMilliseconds(WAIT_PAGE_LOAD);
    uint8_t status = 0;
    if ((r = ReadStatus(status))) return r;
    // Tested between loading and the program command, so a page the chip does not accept is never
    // burned.
    if (status & STATUS_NOT_READY_TO_PROGRAM)
        return Problem(KV_MP_PROGRAM_FAILED,
                       KVFormat("the page at word 0x%X is not ready to program (status 0x%02X)", wordAddress, status));
    const uint8_t command = CMD_PAGE_PROGRAM;
    if ((r = WriteRegister(REG_COMMAND, &command, 1))) return r;
    // With a negative writeDelay, a page with 41 one bits waits 20 ms, as the division rounds
    // down. A writeDelay of 0 goes straight to polling.
    KVWaitMilliseconds(writeDelay >= 0 ? static_cast<unsigned>(writeDelay) : OneBits(source, PAGE_BYTES) / 2);
    int polls = 0;
    // The status is read at least once, even when writeRetry is 0. There is no pause between
    // polls, so writeRetry bounds the number of transfers and not a time.
    do {
        if ((r = ReadStatus(status))) return r;
        ++polls;
    } while ((status & STATUS_PROGRAM_BUSY) && polls < writeRetry);
    if (status & STATUS_PROGRAM_BUSY)
        return Problem(KV_MP_PROGRAM_FAILED,
                       KVFormat("the page at word 0x%X is still busy after %d status polls", wordAddress, polls));
    if (status & STATUS_VERIFY_ERROR)
        return Problem(KV_MP_VERIFY_FAILED,
                       KVFormat("the chip reports a verify error after programming the page at word 0x%X", wordAddress));
    return r;
}

int CKVOtpChipLink::WordWrite(uint32_t wordAddress, const uint8_t bytes[4]) {
    int r = SetAddress(wordAddress);
    if (!r) r = WriteRegister(REG_WORD_WRITE, bytes, 4);
    if (r) return r;
    // One millisecond per 1 bit, so FF FF FF FF waits 32 ms. The status is then read once without
    // polling, which makes this wait the whole time allowed for the word.
    KVWaitMilliseconds(OneBits(bytes, 4));
    uint8_t status = 0;
    if ((r = ReadStatus(status))) return r;
    if (status & STATUS_WORD_BUSY)
        return Problem(KV_MP_PROGRAM_FAILED, KVFormat("the word 0x%X is still busy after its write", wordAddress));
    if (status & STATUS_VERIFY_ERROR)
        return Problem(KV_MP_VERIFY_FAILED,
                       KVFormat("the chip reports a verify error after programming the word 0x%X", wordAddress));
    return 0;
}

int CKVOtpChipLink::WordRead(uint32_t wordAddress, uint8_t bytes[4]) {
    int r = SetAddress(wordAddress);
    if (!r) r = Command(REG_WORD_READ);
    return r ? r : RawRead(bytes, 4);
}

int CKVOtpChipLink::TrimWrite(int n, uint8_t value) {
    const uint8_t reg = static_cast<uint8_t>(REG_TRIM + n);
    const uint8_t write[2] = {reg, value};
    int r = RawWrite(write, 2);
    // The register is selected again and read back, so success means the chip holds the value and
    // not merely that it took the transfer.
    if (!r) r = RawWrite(&reg, 1);
    uint8_t back = 0;
    if (!r) r = RawRead(&back, 1);
    if (r) return r;
    if (back == value) return 0;
    return Problem(RESULT_TRIM_MISMATCH,
                   KVFormat("trim register %d reads back 0x%02X instead of 0x%02X", n, back, value));
}

int CKVOtpChipLink::SetRange(int32_t start, uint32_t length) {
    const auto [first, last] = RangeOf(start, length);
    // Both word addresses go low byte first: start 0 and length 0x1004 end at word 0x400, sent as
    // 00 00 00 04 after the register byte.
    const uint8_t bytes[5] = {REG_RANGE, static_cast<uint8_t>(first & 0xFF), static_cast<uint8_t>((first >> 8) & 0xFF),
                              static_cast<uint8_t>(last & 0xFF), static_cast<uint8_t>((last >> 8) & 0xFF)};
    return RawWrite(bytes, sizeof bytes);
}

int CKVOtpChipLink::RangeBlankTest(int32_t start, uint32_t length) {
    int r = SetRange(start, length);
    if (!r) r = TrimWrite(0, TRIM0_NORMAL);
    const uint8_t command[2] = {REG_COMMAND, CMD_RANGE_CRC};
    if (!r) r = RawWrite(command, 2);
    if (r) return r;
    KVWaitMilliseconds(WAIT_RANGE);
    const uint8_t result = REG_RANGE_RESULT;
    uint8_t value[4] = {};
    if ((r = RawWrite(&result, 1)) || (r = RawRead(value, 4))) return r;
    // The chip's CRC covers the range's words except its last: length - 4
    // bytes for an aligned start, one word more when the start is not.
    const auto [first, last] = RangeOf(start, length);
    // Start 0 and length 1024 give words 0 to 255, so the CRC of 255 * 4 = 1020 blank bytes is
    // expected. A range within one word expects the CRC of no bytes.
    const uint64_t blankBytes = last > static_cast<uint32_t>(first) ? (last - static_cast<uint32_t>(first)) * uint64_t(4) : 0;
    return WordOf(value) == KVOtpCrc32OfBlank(blankBytes) ? r : KV_MP_VERIFY_FAILED;
}

int CKVOtpChipLink::EnterMargin(int32_t start, uint32_t length, const MarginCondition& condition) {
    int r = SetRange(start, length);
    if (!r) r = TrimWrite(0, condition.trim0);
    const uint8_t command[2] = {REG_COMMAND, condition.command};
    if (!r) r = RawWrite(command, 2);
    if (r) return r;
    KVWaitMilliseconds(WAIT_RANGE);
    const uint8_t status = REG_STATUS;
    // Each poll selects the status register anew. The whole byte must be zero, not just one flag.
    // Running out of polls sets no problem text; MarginVerify words that case itself.
    for (int poll = 0; poll < MARGIN_POLLS; ++poll) {
        uint8_t value = 0;
        if ((r = RawWrite(&status, 1)) || (r = RawRead(&value, 1))) return r;
        if (value == 0) return 0;
    }
    return KV_MP_VERIFY_FAILED;
}
