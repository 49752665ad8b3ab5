#include "benchsim/chips/regmap256/RegMapChip.h"

namespace benchsim {

bool CRegMapChip::Accepts(uint8_t /*address*/, size_t index, uint8_t byte) {
    // Beyond register 255 there is nothing to address.
    return !(m_addressBytes == 2 && index == 0 && byte != 0);
}

void CRegMapChip::OnWrite(uint8_t /*address*/, const std::vector<uint8_t>& bytes) {
    // Too short to hold a full address: the pointer keeps its place.
    if (bytes.size() < static_cast<size_t>(m_addressBytes)) return;
    m_pointer = bytes[m_addressBytes - 1];
    // With two address bytes, writing 00 FF 11 22 (hex) puts 11 in register 255 and 22 in register
    // 0.
    for (size_t i = m_addressBytes; i < bytes.size(); ++i) m_state->Set(m_pointer++, bytes[i]);
}

void CRegMapChip::OnRead(uint8_t /*address*/, uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = m_state->Get(m_pointer++);
}

}  // namespace benchsim
