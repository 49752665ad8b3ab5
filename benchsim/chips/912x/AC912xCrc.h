#pragma once
// The 912x's checksums as its logic computes them, byte-wise from tables:
// CRC-8 (polynomial 0x07) over the page buffer and CRC-32 (polynomial
// 0x04C11DB7, MSB first, initial 0, no final XOR) over a range of words.

#include <cstddef>
#include <cstdint>

namespace benchsim::ac912x {

uint8_t PageCrc8(const uint8_t* bytes, size_t count);

class CRangeCrc32 {
public:
    void Add(uint8_t byte);
    uint32_t Value() const { return m_value; }

private:
    uint32_t m_value = 0;
};

}  // namespace benchsim::ac912x
