#pragma once
// A 4631 as its online firmware update sees it. Its supply follows pin 33:
// the board cuts it by driving the pin low (a released pin leaves it on).
// After power-up, and a short start-up time, it answers at its ordinary
// address; the 4-byte update-mode value written to register 0xF7 there
// moves it to its update address, where it answers its 20-byte ID from
// register 0 and takes and returns its 16 KiB firmware through the board's
// customized commands. Power loss returns it to the ordinary address. The
// firmware and the mode are kept in the chip's state.

#include <chrono>
#include <string>
#include <utility>

#include "benchsim/chips/ChipState.h"
#include "benchsim/chips/SegmentChip.h"

namespace benchsim {

class COnlineUpdateChip : public CSegmentChip {
public:
    enum : size_t {
        FIRMWARE_BYTES = 16384,
        ID_BYTES = 20,
        MODE_OFFSET = FIRMWARE_BYTES,  // state: firmware, then the mode byte
        STATE_BYTES = FIRMWARE_BYTES + 1,
    };
    enum : int { SUPPLY_PIN = 33 };

    struct SConfig {
        uint8_t ordinaryAddress = 0x11;
        uint8_t updateAddress = 0x22;
        unsigned startupMs = 20;
        uint8_t id[ID_BYTES] = {0x46, 0x31, 0x0A, 0x01, 'P', 'M', '4', '6', '3', '1'};
    };

    explicit COnlineUpdateChip(const SConfig& config) : m_config(config) {}

    size_t StateSize() const override { return STATE_BYTES; }
    void Factory(CChipState& state) override;
    void Attach(CChipState& state) override { m_state = &state; }

    bool Powered(const CBenchPins& pins) const override;
    void PowerChanged(bool on) override;

    std::vector<uint32_t> Commands() const override { return {4, 5, 6, 7, 9}; }
    int Command(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply, size_t& replyLength) override;
    std::chrono::nanoseconds TakeWorkTime() override { return std::exchange(m_workTime, {}); }

protected:
    bool Answers(uint8_t address) const override;
    void OnWrite(uint8_t address, const std::vector<uint8_t>& bytes) override;
    void OnRead(uint8_t address, uint8_t* bytes, size_t count) override;

private:
    using Clock = std::chrono::steady_clock;

    bool InUpdateMode() const { return m_state->Get(MODE_OFFSET) != 0; }
    void SetUpdateMode(bool update) { m_state->Set(MODE_OFFSET, update ? 1 : 0); }

    SConfig m_config;
    CChipState* m_state = nullptr;
    bool m_supplyKnown = false;
    Clock::time_point m_readyAt{};  // answers nothing before, after a power-up
    uint8_t m_register = 0;        // register pointer of the I2C side
    uint32_t m_firmwarePointer = 0;  // byte address of the next firmware write
    std::chrono::nanoseconds m_workTime{};  // flash programming since the board last asked
};

}  // namespace benchsim
