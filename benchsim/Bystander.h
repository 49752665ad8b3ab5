#pragma once
// A plain device beside a board's chip (Bystanders=): it answers its
// address and every byte, reads 0xFF and keeps nothing. It lets a bench
// show other devices on the bus, as a scan of a real board would.

#include "benchsim/chips/ChipModel.h"

namespace benchsim {

class CBystander : public CBenchChip {
public:
    explicit CBystander(uint8_t address) : m_address(address) {}

    bool I2CStart(uint8_t address, bool /*read*/) override { return address == m_address; }
    bool I2CWrite(uint8_t /*byte*/) override { return true; }

private:
    uint8_t m_address;
};

}  // namespace benchsim
