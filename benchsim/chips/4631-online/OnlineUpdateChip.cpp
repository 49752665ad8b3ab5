#include "benchsim/chips/4631-online/OnlineUpdateChip.h"

#include <algorithm>

namespace benchsim {
namespace {

// The chip's side of the update protocol.
constexpr uint8_t SWITCH_REGISTER = 0xF7;
constexpr uint8_t UPDATE_MODE_VALUE[4] = {0x4C, 0x49, 0x56, 0x45};
constexpr size_t MAX_CHUNK = 256;
constexpr size_t WORD_BYTES = 4;
// A firmware write holds the board until the flash has taken its bytes.
constexpr std::chrono::microseconds FLASH_TIME_PER_BYTE{15};

enum : uint32_t { SET_ADDRESS = 4, WRITE = 5, READ = 6, END_PASS = 7, ONLINE_ADDRESS = 9 };

uint32_t BigEndian16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

}  // namespace

void COnlineUpdateChip::Factory(CChipState& state) {
    // Erased firmware, ordinary mode.
    state.Fill(0, 0xFF, FIRMWARE_BYTES);
    state.Set(MODE_OFFSET, 0);
}

bool COnlineUpdateChip::Powered(const CBenchPins& pins) const {
    return !pins.Driven(SUPPLY_PIN) || pins.High(SUPPLY_PIN);
}

void COnlineUpdateChip::PowerChanged(bool on) {
    const bool initial = !m_supplyKnown;
    m_supplyKnown = true;
    m_register = 0;
    m_firmwarePointer = 0;
    // Connecting to a chip that has supply finds it as it was; any real
    // change of the supply restarts it in its ordinary mode.
    if (initial && on) return;
    SetUpdateMode(false);
    if (on) m_readyAt = WireNow() + std::chrono::milliseconds(m_config.startupMs);
}

bool COnlineUpdateChip::Answers(uint8_t address) const {
    if (WireNow() < m_readyAt) return false;
    return address == (InUpdateMode() ? m_config.updateAddress : m_config.ordinaryAddress);
}

void COnlineUpdateChip::OnWrite(uint8_t /*address*/, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    m_register = bytes[0];
    if (InUpdateMode() || bytes[0] != SWITCH_REGISTER || bytes.size() != 1 + sizeof UPDATE_MODE_VALUE) return;
    // Only the exact value switches; anything else changes nothing.
    if (std::equal(bytes.begin() + 1, bytes.end(), UPDATE_MODE_VALUE)) SetUpdateMode(true);
}

void COnlineUpdateChip::OnRead(uint8_t /*address*/, uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // In update mode registers 0..19 hold the ID; nothing else reads.
        bytes[i] = InUpdateMode() && m_register < ID_BYTES ? m_config.id[m_register] : 0x00;
        ++m_register;
    }
}

int COnlineUpdateChip::Command(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply,
                               size_t& replyLength) {
    replyLength = 0;
    // The board reaches the chip's update side only.
    if (!InUpdateMode()) return KV_BB_COMMAND_FAILED;
    switch (code) {
    case SET_ADDRESS: {
        if (length != 2) return KV_BB_COMMAND_FAILED;
        const uint32_t byteAddress = BigEndian16(data) * WORD_BYTES;
        if (byteAddress >= FIRMWARE_BYTES) return KV_BB_COMMAND_FAILED;
        m_firmwarePointer = byteAddress;
        return KV_BB_SUCCESS;
    }
    case WRITE: {
        if (length < 3 || length > 2 + MAX_CHUNK || data[0] != 0x00 || data[1] != 0x08)
            return KV_BB_COMMAND_FAILED;
        const size_t n = length - 2;
        if (m_firmwarePointer + n > FIRMWARE_BYTES) return KV_BB_COMMAND_FAILED;
        m_state->Write(m_firmwarePointer, data + 2, n);
        m_firmwarePointer += static_cast<uint32_t>(n);
        m_workTime += FLASH_TIME_PER_BYTE * n;
        return KV_BB_SUCCESS;
    }
    case READ: {
        if (length != 4) return KV_BB_COMMAND_FAILED;
        const uint32_t byteAddress = BigEndian16(data) * WORD_BYTES;
        const uint32_t n = BigEndian16(data + 2);
        if (n == 0 || n > MAX_CHUNK || byteAddress + n > FIRMWARE_BYTES) return KV_BB_COMMAND_FAILED;
        m_state->Read(byteAddress, reply, n);
        replyLength = n;
        return KV_BB_SUCCESS;
    }
    case END_PASS:
        return length == 1 && data[0] == 0x00 ? KV_BB_SUCCESS : KV_BB_COMMAND_FAILED;
    case ONLINE_ADDRESS:
        return length == 1 && data[0] == m_config.updateAddress ? KV_BB_SUCCESS : KV_BB_COMMAND_FAILED;
    default:
        return KV_BB_NOT_IMPLEMENTED;
    }
}

}  // namespace benchsim
