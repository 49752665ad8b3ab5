/*
 * Gathers text in memory and hands it to the stream in large pieces; every append ends with a size
 * check that may flush.
 */
#include "omniburn/cli/BufferedOutput.h"

BufferedOutput& BufferedOutput::operator<<(std::string_view text) {
    m_text += text;
    Room();
    return *this;
}

BufferedOutput& BufferedOutput::operator<<(char c) {
    m_text += c;
    Room();
    return *this;
}

BufferedOutput& BufferedOutput::Decimal(uint64_t value) {
    // The largest 64-bit value has 20 decimal digits; they come out lowest first and are appended
    // in reverse.
    char digits[20];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) m_text += digits[--n];
    Room();
    return *this;
}

BufferedOutput& BufferedOutput::Hex(uint64_t value, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Sixteen digits hold any 64-bit value, so `digits` must not exceed 16; Hex(10, 4) gives
    // 0x000A.
    char text[16];
    int n = 0;
    do {
        text[n++] = kDigits[value & 15];
        value >>= 4;
    } while (value > 0 || n < digits);
    m_text += "0x";
    while (n > 0) m_text += text[--n];
    Room();
    return *this;
}

void BufferedOutput::Flush() {
    if (m_text.empty()) return;
    std::fwrite(m_text.data(), 1, m_text.size(), m_out);
    std::fflush(m_out);
    m_text.clear();
}
