#pragma once
// The last bridge-board call of an operation that failed, in words: when
// the operation ends with that call's code, its error message says which
// transfer failed. A failure the algorithm recovered from (a probe answered
// at the second try) is overwritten by the next one.

#include <string>

class CKVBusFailure {
public:
    void Clear() {
        m_code = 0;
        m_what.clear();
    }
    // `what` ("I2C write of 2 bytes to slave 0x40 register 0x20") answered
    // `code`; a code that is not negative is no failure. Returns `code`.
    int Note(int code, const std::string& what) {
        if (code < 0) {
            m_code = code;
            m_what = what;
        }
        return code;
    }
    int Code() const { return m_code; }
    // "<what> failed (board code -12)"; empty when nothing failed.
    std::string Text() const {
        return m_code ? m_what + " failed (board code " + std::to_string(m_code) + ")" : std::string();
    }

private:
    int m_code = 0;
    std::string m_what;
};
