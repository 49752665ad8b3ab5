#pragma once
// The simulated 912x AC/DC controller: supply on pin 33, programming mode
// entered by its single-wire pattern while pin 34 is high and pin 32
// driven, and in programming mode the ID, control, VRR0 and OTP slaves.
// The OTP memory keeps its physics: blank cells read 0xFF, a programmed bit
// (0) never returns to blank, and a write that would need that leaves the
// cell as it can be and raises the verify-error status bit.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "benchsim/chips/912x/AC912xFacts.h"
#include "benchsim/chips/ChipState.h"
#include "benchsim/chips/SegmentChip.h"

namespace benchsim {

// How the chip misbehaves, from its board's fault keys.
struct SAC912xFaults {
    long weakByte = -1;     // byte address of a weak cell, or -1
    uint8_t weakMask = 0;   // its programmed bits that read blank...
    int weakCondition = 0;  // ...under this margin condition (1..3)
    bool stuckBusy = false; // the status always reports both busy bits
    bool vrr0Error = false; // the VRR0 status reports its fault bit
    int trimReadback = -1;  // a trim register that reads back with its bit 0 flipped, or -1
    long pageCrc8Error = -1; // a byte address whose page reads with a wrong CRC-8, or -1
};

class CAC912xChip : public CSegmentChip {
public:
    // The read conditions: normal, and the three margin conditions
    // (trim 0 0x04 with 0x40, 0x04 with 0x08, 0x0C with 0x40).
    enum Condition { NORMAL = 0, MARGIN_A_HIGH = 1, MARGIN_A_LOW = 2, MARGIN_B_HIGH = 3 };

    // `takesTime`: programming keeps the busy bits for its time (the bench
    // runs with Timing=wire); otherwise it is done at once.
    CAC912xChip(const std::string& id, const SAC912xFaults& faults, bool takesTime = false);

    size_t StateSize() const override { return ac912x::MEMORY_BYTES; }
    void Factory(CChipState& state) override { state.Fill(0, ac912x::BLANK, ac912x::MEMORY_BYTES); }
    void Attach(CChipState& state) override { m_memory = &state; }
    bool Powered(const CBenchPins& pins) const override { return pins.High(ac912x::SUPPLY_PIN); }
    void PowerChanged(bool on) override;
    void SingleWire(const SSingleWireFrame& frame, const CBenchPins& pins, std::vector<uint8_t>& answer) override;

protected:
    bool Answers(uint8_t address) const override;
    void OnWrite(uint8_t address, const std::vector<uint8_t>& bytes) override;
    void OnRead(uint8_t address, uint8_t* bytes, size_t count) override;

private:
    void WriteRegister(uint8_t reg, const uint8_t* data, size_t length);
    void RunCommand(uint8_t command);
    uint8_t ReadRegister(size_t index);
    // A byte as the chip senses it under the current read condition.
    uint8_t Sense(size_t address, Condition condition) const;
    // Burns what a write can burn; false when a cell would have to return to blank.
    bool Burn(size_t word, const uint8_t* bytes);
    uint32_t RangeCrc(Condition condition) const;
    // Programming under way until its time has passed.
    void Busy(uint8_t bits, std::chrono::microseconds time);
    uint8_t BusyBits() const;
    Condition MarginCondition(uint8_t command) const;

    std::vector<uint8_t> m_id;
    SAC912xFaults m_faults;
    bool m_takesTime;
    CChipState* m_memory = nullptr;

    // Lost with the supply.
    bool m_programming = false;
    bool m_awake = false;
    uint8_t m_register = 0;       // selected register of the OTP slave
    uint16_t m_pointer = 0;       // word address
    uint16_t m_rangeFirst = 0;
    uint16_t m_rangeLast = 0;
    uint32_t m_rangeResult = 0;
    uint8_t m_status = 0;
    uint8_t m_trim[ac912x::TRIM_COUNT] = {};
    Condition m_condition = NORMAL;
    uint8_t m_page[ac912x::PAGE_BYTES];
    size_t m_pageRead = SIZE_MAX;  // word address of the page the buffer was read from
    uint8_t m_latched[ac912x::WORD_BYTES] = {};
    uint8_t m_busyBits = 0;
    std::chrono::steady_clock::time_point m_busyUntil{};
};

}  // namespace benchsim
