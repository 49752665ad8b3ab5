#pragma once
// A 256-byte register-map device, the bench's own test chip: registers
// addressed by one or two address bytes (two: high byte first, which must
// be 0), an address pointer that advances and wraps after each byte, and a
// read without address that continues at the pointer. It can be powered
// from a pin, so that the bench's supply handling can be seen.

#include "benchsim/chips/ChipSettings.h"
#include "benchsim/chips/ChipState.h"
#include "benchsim/chips/SegmentChip.h"

namespace benchsim {

class CRegMapChip : public CSegmentChip {
public:
    enum : size_t { REGISTER_COUNT = 256 };

    CRegMapChip(uint8_t address, int addressBytes, int powerPin)
        : m_address(address), m_addressBytes(addressBytes), m_powerPin(powerPin) {}

    size_t StateSize() const override { return REGISTER_COUNT; }
    void Attach(CChipState& state) override { m_state = &state; }
    bool Powered(const CBenchPins& pins) const override { return m_powerPin < 0 || pins.High(m_powerPin); }
    void PowerChanged(bool /*on*/) override { m_pointer = 0; }

protected:
    bool Answers(uint8_t address) const override { return address == m_address; }
    bool Accepts(uint8_t address, size_t index, uint8_t byte) override;
    void OnWrite(uint8_t address, const std::vector<uint8_t>& bytes) override;
    void OnRead(uint8_t address, uint8_t* bytes, size_t count) override;

private:
    uint8_t m_address;
    int m_addressBytes;  // 1 or 2
    int m_powerPin;      // negative: always powered
    CChipState* m_state = nullptr;
    uint8_t m_pointer = 0;  // lost with the supply, as in a real device
};

}  // namespace benchsim
