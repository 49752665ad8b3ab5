#pragma once
// A base for chips that think in whole writes and reads rather than single
// wire events: it gathers the bytes of each write (up to the repeated start
// or the stop that ends it) and hands them over at once, and asks for the
// bytes of each read. The model still decides every acknowledge.

#include <vector>

#include "benchsim/chips/ChipModel.h"

namespace benchsim {

class CSegmentChip : public CBenchChip {
public:
    bool I2CStart(uint8_t address, bool read) final;
    bool I2CWrite(uint8_t byte) final;
    void I2CRead(uint8_t* bytes, size_t count) final;
    void I2CStop() final;

protected:
    // Whether the chip acknowledges this address now.
    virtual bool Answers(uint8_t address) const = 0;
    // Whether it acknowledges byte `index` (from 0) of the write under way;
    // a refused byte ends the write and is not part of it.
    virtual bool Accepts(uint8_t /*address*/, size_t /*index*/, uint8_t /*byte*/) { return true; }
    // A complete write, possibly empty (an address-only probe).
    virtual void OnWrite(uint8_t address, const std::vector<uint8_t>& bytes) = 0;
    // The bytes of one read, after any write that came before the repeated start.
    virtual void OnRead(uint8_t address, uint8_t* bytes, size_t count) = 0;

private:
    void Deliver();

    bool m_writing = false;  // a write to m_address is being gathered
    bool m_reading = false;
    uint8_t m_address = 0;
    std::vector<uint8_t> m_bytes;
};

}  // namespace benchsim
