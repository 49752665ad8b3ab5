/*
 * Models a bus chip whose registers sit in front of a one-time-programmable memory. SingleWire
 * opens programming mode, without which Answers refuses every slave. A write then passes through
 * OnWrite to WriteRegister, which may start RunCommand, and a read collects the selected register
 * through OnRead and ReadRegister. Bus traffic reaches the cells through Sense and Burn, on the
 * state handed to Attach, which must therefore come first. Pointer, range, trim and page buffer
 * have to be loaded before the command that uses them.
 */
#include "benchsim/chips/912x/AC912xChip.h"

#include <algorithm>
#include <cstring>

#include "benchsim/chips/912x/AC912xCrc.h"

namespace benchsim {

using namespace ac912x;

CAC912xChip::CAC912xChip(const std::string& id, const SAC912xFaults& faults, bool takesTime)
    : m_id(ID_BYTES, 0x00), m_faults(faults), m_takesTime(takesTime) {
    // A short ID keeps its zero padding: "AC9121" fills 6 bytes and leaves 14 at 0x00. The min
    // cuts a longer one at 20, so the copy cannot run past m_id.
    std::copy_n(id.begin(), std::min(id.size(), ID_BYTES), m_id.begin());
    std::memset(m_page, BLANK, sizeof m_page);
}

void CAC912xChip::PowerChanged(bool /*on*/) {
    // Everything but the OTP cells is lost with the supply, and a chip that
    // comes up starts in its normal (not programming) mode.
    m_programming = false;
    m_awake = false;
    m_register = 0;
    m_pointer = 0;
    m_rangeFirst = m_rangeLast = 0;
    m_rangeResult = 0;
    m_status = 0;
    std::memset(m_trim, 0, sizeof m_trim);
    m_condition = NORMAL;
    std::memset(m_page, BLANK, sizeof m_page);
    std::memset(m_latched, 0, sizeof m_latched);
    m_busyBits = 0;
    // SIZE_MAX stands for "no page read yet": no word number reaches it, so the PAGE_CRC fault
    // stays quiet until a PAGE_READ.
    m_pageRead = SIZE_MAX;
}

void CAC912xChip::Busy(uint8_t bits, std::chrono::microseconds time) {
    if (!m_takesTime) return;
    // The memory has already changed by now; only the status lags. Nothing clears these bits
    // later, BusyBits just stops reporting them once the deadline has passed.
    m_busyBits = bits;
    m_busyUntil = WireNow() + time;
}

uint8_t CAC912xChip::BusyBits() const {
    if (m_faults.stuckBusy) return PROGRAM_BUSY | WRITE_BUSY;
    return WireNow() < m_busyUntil ? m_busyBits : 0;
}

void CAC912xChip::SingleWire(const SSingleWireFrame& frame, const CBenchPins& pins, std::vector<uint8_t>& /*answer*/) {
    // The pattern only counts while the mode pin is high and the wire pin driven.
    if (!pins.High(MODE_PIN) || !pins.Driven(WIRE_PIN) || frame.value != WIRE_TIMING) return;
    // The frame starts with the whole pattern; what follows it is padding.
    if (frame.count < sizeof ENTRY_PATTERN || std::memcmp(frame.bytes, ENTRY_PATTERN, sizeof ENTRY_PATTERN) != 0) return;
    m_programming = true;
}

bool CAC912xChip::Answers(uint8_t address) const {
    if (!m_programming) return false;
    switch (address) {
    case ID_SLAVE:
    case CONTROL_SLAVE:
    case OTP_SLAVE:
        return true;
    case VRR0_SLAVE:
        return m_awake;
    default:
        return false;
    }
}

void CAC912xChip::OnWrite(uint8_t address, const std::vector<uint8_t>& bytes) {
    if (address == CONTROL_SLAVE) {
        if (!bytes.empty() && bytes[0] == WAKE) m_awake = true;
        return;
    }
    if (address != OTP_SLAVE || bytes.empty()) return;
    m_register = bytes[0];
    // A write of the register byte alone arrives here with length 0. That is how a read picks its
    // register, so the cases that need data check the length first.
    WriteRegister(bytes[0], bytes.data() + 1, bytes.size() - 1);
}

void CAC912xChip::WriteRegister(uint8_t reg, const uint8_t* data, size_t length) {
    if (reg >= TRIM && reg < TRIM + TRIM_COUNT) {
        if (length >= 1) m_trim[reg - TRIM] = data[0];
        return;
    }
    switch (reg) {
    case ADDRESS:
        // Low byte first: 0x40 0x01 gives word 0x0140 = 320, which is byte address 1280.
        if (length >= 2) m_pointer = static_cast<uint16_t>(data[0] | data[1] << 8);
        break;
    case RANGE:
        if (length >= 4) {
            m_rangeFirst = static_cast<uint16_t>(data[0] | data[1] << 8);
            m_rangeLast = static_cast<uint16_t>(data[2] | data[3] << 8);
        }
        break;
    case COMMAND:
        if (length >= 1) RunCommand(data[0]);
        break;
    case WORD_WRITE:
        if (length >= WORD_BYTES) {
            m_status = Burn(m_pointer, data) ? 0 : VERIFY_ERROR;
            Busy(WRITE_BUSY, WORD_PROGRAM_TIME);
        }
        break;
    case WORD_READ:
        // Senses under the condition the last command left behind, so after a margin command a
        // word read shows the weak bits too, until PAGE_READ or RANGE_CRC sets it back to normal.
        for (size_t i = 0; i < WORD_BYTES; ++i) m_latched[i] = Sense(m_pointer * WORD_BYTES + i, m_condition);
        break;
    case PAGE_DATA:
        // A page load: the first byte, the other 255, then the CRC-8 of all 256.
        if (length == 0) break;
        // Needs exactly 257 bytes. A refused load keeps the old buffer, and the BUFFER_ERROR it
        // sets makes PAGE_PROGRAM do nothing while it stands.
        if (length == PAGE_BYTES + 1 && PageCrc8(data, PAGE_BYTES) == data[PAGE_BYTES]) {
            std::memcpy(m_page, data, PAGE_BYTES);
            m_status = 0;
        } else {
            m_status = BUFFER_ERROR;
        }
        break;
    default:
        break;
    }
}

CAC912xChip::Condition CAC912xChip::MarginCondition(uint8_t command) const {
    // Trim 0 matters only for MARGIN_HIGH, and any value other than 0x0C selects reference A.
    if (command == MARGIN_HIGH) return m_trim[0] == TRIM0_REFERENCE_B ? MARGIN_B_HIGH : MARGIN_A_HIGH;
    if (command == MARGIN_LOW) return MARGIN_A_LOW;
    return NORMAL;
}

void CAC912xChip::RunCommand(uint8_t command) {
    switch (command) {
    case PAGE_READ:
        m_condition = NORMAL;
        // The whole page must fit: word 4032 is the last valid start (4032 + 64 = 4096), and from
        // 4033 on the buffer stays as it was.
        if (m_pointer + PAGE_WORDS > WORDS) {
            m_status = READ_ERROR;
            break;
        }
        for (size_t i = 0; i < PAGE_BYTES; ++i) m_page[i] = Sense(m_pointer * WORD_BYTES + i, NORMAL);
        m_pageRead = m_pointer;
        m_status = 0;
        break;
    case PAGE_PROGRAM: {
        if (m_status & BUFFER_ERROR) break;
        bool sound = m_pointer + PAGE_WORDS <= WORDS;
        // Unlike a read, a page over the end is burnt as far as it goes: from word 4090 six words
        // are written and VERIFY_ERROR is set. Burn stands left of the && so that a failed word
        // does not stop the rest.
        for (size_t w = 0; w < PAGE_WORDS && m_pointer + w < WORDS; ++w)
            sound = Burn(m_pointer + w, m_page + w * WORD_BYTES) && sound;
        m_status = sound ? 0 : VERIFY_ERROR;
        Busy(PROGRAM_BUSY, PAGE_PROGRAM_TIME);
        break;
    }
    case RANGE_CRC:
    case MARGIN_HIGH:
    case MARGIN_LOW:
        m_condition = MarginCondition(command);
        m_rangeResult = RangeCrc(m_condition);
        m_status = 0;
        break;
    default:
        break;
    }
}

bool CAC912xChip::Burn(size_t word, const uint8_t* bytes) {
    if (word >= WORDS) return false;
    bool sound = true;
    for (size_t i = 0; i < WORD_BYTES; ++i) {
        const size_t address = word * WORD_BYTES + i;
        const uint8_t cell = m_memory->Get(address);
        // Programming can only clear bits, hence the AND. Cell 0xF0 written with 0x3C becomes
        // 0x30, which differs from the request and so reports failure; writing the same data again
        // succeeds.
        const uint8_t burnt = cell & bytes[i];
        if (burnt != bytes[i]) sound = false;
        if (burnt != cell) m_memory->Set(address, burnt);
    }
    return sound;
}

uint8_t CAC912xChip::Sense(size_t address, Condition condition) const {
    if (address >= MEMORY_BYTES) return BLANK;
    uint8_t value = m_memory->Get(address);
    if (condition != NORMAL && condition == m_faults.weakCondition && static_cast<long>(address) == m_faults.weakByte)
        value |= m_faults.weakMask;  // a weakly burnt bit reads blank at this reference
    return value;
}

uint32_t CAC912xChip::RangeCrc(Condition condition) const {
    // Over the range's words except its last, which holds the expected value.
    CRangeCrc32 crc;
    // The last word is excluded: 0 to 256 covers words 0..255, or 1024 bytes. A range with first
    // at or above last adds nothing and yields 0.
    for (size_t word = m_rangeFirst; word < m_rangeLast && word < WORDS; ++word)
        for (size_t i = 0; i < WORD_BYTES; ++i) crc.Add(Sense(word * WORD_BYTES + i, condition));
    return crc.Value();
}

uint8_t CAC912xChip::ReadRegister(size_t index) {
    if (m_register >= TRIM && m_register < TRIM + TRIM_COUNT) {
        const int n = m_register - TRIM;
        return n == m_faults.trimReadback ? static_cast<uint8_t>(m_trim[n] ^ 0x01) : m_trim[n];
    }
    switch (m_register) {
    case STATUS:
        return static_cast<uint8_t>(m_status | BusyBits());
    case PAGE_DATA:
        return index < PAGE_BYTES ? m_page[index] : BLANK;
    case PAGE_CRC: {
        const uint8_t crc = PageCrc8(m_page, PAGE_BYTES);
        const size_t word = static_cast<size_t>(m_faults.pageCrc8Error) / WORD_BYTES;
        // The sign test comes first because -1 turns into a huge word number in the cast. For byte
        // 1000 the word is 250, so a page read from word 192 (192..255) reports its CRC one too
        // high.
        const bool faulty = m_faults.pageCrc8Error >= 0 && word >= m_pageRead && word - m_pageRead < PAGE_WORDS;
        return faulty ? static_cast<uint8_t>(crc + 1) : crc;
    }
    case WORD_READ:
        return index < WORD_BYTES ? m_latched[index] : BLANK;
    case RANGE_RESULT:
        // Low byte first; the index check also keeps the shift below the 32 bits of the value.
        return index < 4 ? static_cast<uint8_t>(m_rangeResult >> (8 * index)) : BLANK;
    default:
        return BLANK;
    }
}

void CAC912xChip::OnRead(uint8_t address, uint8_t* bytes, size_t count) {
    switch (address) {
    case ID_SLAVE:
        for (size_t i = 0; i < count; ++i) bytes[i] = i < m_id.size() ? m_id[i] : 0x00;
        break;
    case VRR0_SLAVE:
        for (size_t i = 0; i < count; ++i) bytes[i] = i == 1 && m_faults.vrr0Error ? VRR0_FAULT : 0x00;
        break;
    case OTP_SLAVE:
        // The index counts from 0 in each call and m_register does not advance, so a repeated read
        // starts over at the register's first byte.
        for (size_t i = 0; i < count; ++i) bytes[i] = ReadRegister(i);
        break;
    default:
        std::memset(bytes, BLANK, count);
        break;
    }
}

}  // namespace benchsim
