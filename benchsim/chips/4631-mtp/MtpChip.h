#pragma once
// The 4631's MTP side on the bench: MTP mode entry through the reset pin
// and the single-wire pattern, its registers at slave 0x1A, and the Main
// and Info areas reached through the board's customized commands. The cells
// rewrite, and keep their bytes in the chip's state.

#include <array>
#include <chrono>
#include <utility>

#include "benchsim/chips/4631-mtp/MtpChipFacts.h"
#include "benchsim/chips/ChipState.h"
#include "benchsim/chips/SegmentChip.h"

namespace benchsim {

class CMtp4631Chip : public CSegmentChip {
public:
    using Id = std::array<uint8_t, mtp4631chip::ID_BYTES>;
    explicit CMtp4631Chip(const Id& id) : m_id(id) {}

    size_t StateSize() const override { return mtp4631chip::STATE_SIZE; }
    void Factory(CChipState& state) override;
    void Attach(CChipState& state) override { m_state = &state; }
    void PowerChanged(bool on) override;
    void PinsChanged(const CBenchPins& pins) override;
    void SingleWire(const SSingleWireFrame& frame, const CBenchPins& pins, std::vector<uint8_t>& answer) override;
    std::vector<uint32_t> Commands() const override;
    int Command(uint32_t code, const uint8_t* data, size_t length, uint8_t* reply, size_t& replyLength) override;
    std::chrono::nanoseconds TakeWorkTime() override { return std::exchange(m_workTime, {}); }

protected:
    bool Answers(uint8_t address) const override;
    void OnWrite(uint8_t address, const std::vector<uint8_t>& bytes) override;
    void OnRead(uint8_t address, uint8_t* bytes, size_t count) override;

private:
    bool InMtpMode() const { return m_state->Get(mtp4631chip::STATE_MODE) != 0; }
    void Reset();
    // The selected area when MTP access is open, else null.
    const mtp4631chip::SArea* OpenArea() const;
    int WriteStart(const uint8_t* data, size_t length);
    int Write(const uint8_t* data, size_t length);
    int Read(const uint8_t* data, size_t length, uint8_t* reply, size_t& replyLength);

    Id m_id;
    CChipState* m_state = nullptr;
    // Volatile: lost with the supply.
    bool m_resetHigh = false;    // the reset pin's level at the last change
    bool m_window = false;       // an entry pattern would count now
    uint8_t m_register = 0;      // register pointer for reads
    bool m_addressed = false;    // code 9 addressed the chip; code 6 ends it
    bool m_writing = false;      // code 4 set a write position
    uint8_t m_writeTag = 0;      // code 4's first byte, repeated by code 5
    size_t m_writeAt = 0;        // offset of the next written byte in the area
    const mtp4631chip::SArea* m_writeArea = nullptr;
    std::chrono::nanoseconds m_workTime{};  // programming since the board last asked
};

}  // namespace benchsim
