#pragma once
// The bus trace: one line per call a board receives, in order, written and
// flushed as it happens, "OP key=value ... => RESULT [key=value ...]".
// Addresses are hexadecimal with 0x, every other number decimal, data
// contiguous lower-case hexadecimal pairs; with TraceTime=1 each line ends
// with its time stamp, " | t=0.012345 wire=0.000200".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace benchsim {

class CTraceLine {
public:
    explicit CTraceLine(const char* op) : m_text(op) {}

    CTraceLine& Dec(const char* key, long long value);
    // An address: 0x and lower-case digits, at least `digits` of them.
    CTraceLine& Hex(const char* key, unsigned value, int digits = 1);
    CTraceLine& Bytes(const char* key, const uint8_t* data, size_t count);
    CTraceLine& Word(const char* key, const std::string& word);
    // Addresses joined by commas: "present=0x11,0x22".
    CTraceLine& Addresses(const char* key, const std::vector<uint8_t>& addresses);
    CTraceLine& Result(int result);
    // The line's time stamp, after everything else: " | t=S wire=S", when
    // the call began (seconds since the board connected) and what it took
    // on the wire, both with microseconds.
    CTraceLine& Time(std::chrono::nanoseconds at, std::chrono::nanoseconds wire);

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

class CBusTrace {
public:
    CBusTrace() = default;
    ~CBusTrace();
    CBusTrace(const CBusTrace&) = delete;
    CBusTrace& operator=(const CBusTrace&) = delete;

    // Appends to `path`, creating it; an empty path traces nothing.
    bool Open(const std::string& path, std::string& error);
    void Write(const CTraceLine& line);

private:
    int m_fd = -1;
};

}  // namespace benchsim
