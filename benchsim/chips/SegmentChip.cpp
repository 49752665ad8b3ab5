/*
 * Start and stop both pass through Deliver, which hands over a gathered write before anything else
 * happens, so a read after a repeated start already sees its effect.
 */
#include "benchsim/chips/SegmentChip.h"

namespace benchsim {

void CSegmentChip::Deliver() {
    if (m_writing) {
        m_writing = false;
        OnWrite(m_address, m_bytes);
    }
    m_bytes.clear();
    m_reading = false;
}

bool CSegmentChip::I2CStart(uint8_t address, bool read) {
    Deliver();
    // Both flags are clear here, so bytes written after an unanswered address are refused.
    if (!Answers(address)) return false;
    m_address = address;
    m_writing = !read;
    m_reading = read;
    return true;
}

bool CSegmentChip::I2CWrite(uint8_t byte) {
    if (!m_writing) return false;
    if (!Accepts(m_address, m_bytes.size(), byte)) return false;
    m_bytes.push_back(byte);
    return true;
}

void CSegmentChip::I2CRead(uint8_t* bytes, size_t count) {
    if (m_reading)
        OnRead(m_address, bytes, count);
    else
        CBenchChip::I2CRead(bytes, count);
}

void CSegmentChip::I2CStop() { Deliver(); }

}  // namespace benchsim
