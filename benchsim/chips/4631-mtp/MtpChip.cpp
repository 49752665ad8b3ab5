/*
 * Simulates a chip whose memory opens in stages, each depending on the one before. A reset edge
 * followed by the entry pattern sets MTP mode, register writes then open access and select an
 * area, and the board's commands address the chip and move bytes to or from that area. Mode,
 * access and area live in the attached CChipState, while the pin, addressing and write-position
 * fields belong to this object. Each data command checks the stored registers again, so closing
 * access takes effect at once.
 */
#include "benchsim/chips/4631-mtp/MtpChip.h"

#include <algorithm>
#include <cstring>

namespace benchsim {

using namespace mtp4631chip;

void CMtp4631Chip::Factory(CChipState& state) {
    state.Fill(MAIN.stateOffset, ERASED, MAIN.length);
    state.Fill(INFO.stateOffset, ERASED, INFO.length);
}

void CMtp4631Chip::PowerChanged(bool on) {
    // Only losing the supply clears the stored mode and registers; a power-on leaves them as they
    // were. The null test covers a call made before Attach.
    if (!on && m_state) Reset();
    // With the level forgotten, a reset pin found high at the next pin change counts as a rising
    // edge.
    m_resetHigh = false;
    m_window = false;
    m_register = 0;
    m_addressed = false;
    m_writing = false;
}

void CMtp4631Chip::Reset() {
    m_state->Set(STATE_MODE, 0);
    m_state->Set(STATE_ACCESS, 0);
    m_state->Set(STATE_AREA, AREA_NONE);
    m_addressed = false;
    m_writing = false;
}

// A rising edge resets the chip out of MTP mode and opens the entry window;
// the reset pin going low closes the window and leaves the mode as it is.
void CMtp4631Chip::PinsChanged(const CBenchPins& pins) {
    const bool high = pins.High(PIN_RESET);
    if (high && !m_resetHigh) {
        Reset();
        m_window = true;
    } else if (!high) {
        m_window = false;
    }
    m_resetHigh = high;
}

void CMtp4631Chip::SingleWire(const SSingleWireFrame& frame, const CBenchPins& pins, std::vector<uint8_t>& /*answer*/) {
    if (!m_window || !pins.Driven(PIN_WIRE) || frame.value != ENTRY_TIMING) return;
    // The frame starts with the whole pattern; what follows it is padding.
    if (frame.count < sizeof ENTRY_PATTERN || std::memcmp(frame.bytes, ENTRY_PATTERN, sizeof ENTRY_PATTERN) != 0) return;
    m_state->Set(STATE_MODE, 1);
}

bool CMtp4631Chip::Answers(uint8_t address) const { return address == SLAVE && InMtpMode(); }

void CMtp4631Chip::OnWrite(uint8_t /*address*/, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;  // the address-only probe
    m_register = bytes[0];
    const size_t count = bytes.size() - 1;
    const uint8_t* data = bytes.data() + 1;
    if (m_register == REG_ACCESS) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t now = m_state->Get(STATE_ACCESS);
            // Each byte is one step, so 0x01 0x03 opens access in one write or in two. 0x03
            // without the arming byte stores 0, and so does a second 0x03 once access is open.
            const bool opens = data[i] == ACCESS_OPEN && now == ACCESS_ARM;
            m_state->Set(STATE_ACCESS, opens ? ACCESS_OPEN : data[i] == ACCESS_ARM ? ACCESS_ARM : 0);
        }
    } else if (m_register == REG_AREA && count > 0) {
        const bool known = data[0] == MAIN.select || data[0] == INFO.select;
        // Anything but a known area byte followed by a single 0x00 deselects the area. Even
        // selecting the same area again drops the write position, so a new code 4 is needed.
        m_state->Set(STATE_AREA, known && count == 2 && data[1] == 0x00 ? data[0] : AREA_NONE);
        m_writing = false;
    }
}

void CMtp4631Chip::OnRead(uint8_t /*address*/, uint8_t* bytes, size_t count) {
    // Cleared first, so unknown registers and the bytes past a register's content read as 0.
    std::memset(bytes, 0, count);
    if (m_register == REG_ID)
        std::memcpy(bytes, m_id.data(), std::min(count, m_id.size()));
    else if (m_register == REG_ACCESS && count)
        bytes[0] = m_state->Get(STATE_ACCESS);
    else if (m_register == REG_AREA && count)
        bytes[0] = m_state->Get(STATE_AREA);
}

const SArea* CMtp4631Chip::OpenArea() const {
    if (m_state->Get(STATE_ACCESS) != ACCESS_OPEN) return nullptr;
    const uint8_t area = m_state->Get(STATE_AREA);
    return area == MAIN.select ? &MAIN : area == INFO.select ? &INFO : nullptr;
}

std::vector<uint32_t> CMtp4631Chip::Commands() const { return {CMD_WRITE_START, CMD_WRITE, CMD_READ, CMD_ADDRESS}; }

int CMtp4631Chip::Command(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply, size_t& replyLength) {
    if (!InMtpMode()) return KV_BB_ADDRESS_NACK;
    if (code == CMD_ADDRESS) {
        // A wrong slave byte also cancels an earlier successful addressing.
        m_addressed = length == 1 && data[0] == SLAVE;
        return m_addressed ? KV_BB_SUCCESS : KV_BB_ADDRESS_NACK;
    }
    if (!m_addressed) return KV_BB_COMMAND_FAILED;
    switch (code) {
    case CMD_WRITE_START: return WriteStart(data, length);
    case CMD_WRITE: return Write(data, length);
    case CMD_READ: {
        const int result = Read(data, length, reply, replyLength);
        // Cleared even when the read failed, so every read needs its own code 9; writes keep the
        // addressing and can follow one another.
        m_addressed = false;  // a read is a whole transfer
        return result;
    }
    default: return KV_BB_COMMAND_FAILED;
    }
}

// The word address's bits 8-11 and the byte offset share the first byte;
// the area register says which area the position is in.
int CMtp4631Chip::WriteStart(const uint8_t* data, size_t length) {
    // Dropped before the checks, so a refused start leaves no old position for code 5 to write to.
    m_writing = false;
    const SArea* area = OpenArea();
    if (!area || length != 2 || (data[0] & 0xC0)) return KV_BB_COMMAND_FAILED;
    // For 0x12 0x34 the word is 0x234 (564) and the byte offset 1, giving 564 * 4 + 1 = 2257. The
    // highest result is 16383, so the bound below can only refuse positions in Info.
    const size_t at = ((data[0] & 0x0F) << 8 | data[1]) * 4u + (data[0] >> 4 & 3);
    if (at >= area->length) return KV_BB_COMMAND_FAILED;
    m_writing = true;
    m_writeTag = data[0];
    m_writeAt = at;
    m_writeArea = area;
    return KV_BB_SUCCESS;
}

int CMtp4631Chip::Write(const uint8_t* data, size_t length) {
    const SArea* area = OpenArea();
    // The area comparison also catches closed access: OpenArea is then null, while m_writeArea is
    // set whenever m_writing is. The tag stays that of code 4 although the position moves on.
    if (!m_writing || area != m_writeArea || length < 3 || data[0] != m_writeTag || data[1] != WRITE_MARK)
        return KV_BB_COMMAND_FAILED;
    const size_t n = length - 2;
    // A write that would cross the area's end stores nothing and leaves the position where it was.
    if (m_writeAt + n > area->length) return KV_BB_COMMAND_FAILED;
    m_state->Write(area->stateOffset + m_writeAt, data + 2, n);
    m_writeAt += n;
    m_workTime += PROGRAM_TIME_PER_BYTE * n;
    return KV_BB_SUCCESS;
}

// The full word address, counted from the Main area's first word.
int CMtp4631Chip::Read(const uint8_t* data, size_t length, uint8_t* reply, size_t& replyLength) {
    const SArea* area = OpenArea();
    if (!area || length != 4) return KV_BB_COMMAND_FAILED;
    const uint32_t word = data[0] << 8 | data[1];
    const size_t n = data[2] << 8 | data[3];
    if (word < area->firstWord || n == 0 || n > READ_ROOM) return KV_BB_COMMAND_FAILED;
    // In Info, word 0x1002 gives (0x1002 - 0x1000) * 4 = 8. Main does not run on into Info: word
    // 0x1000 with Main selected gives 16384 and fails the length check.
    const size_t at = (word - area->firstWord) * 4u;
    if (at + n > area->length) return KV_BB_COMMAND_FAILED;
    m_state->Read(area->stateOffset + at, reply, n);
    replyLength = n;
    return KV_BB_SUCCESS;
}

}  // namespace benchsim
