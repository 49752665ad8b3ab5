#pragma once
// The bus trace: one line per call a board receives, in order, "OP
// key=value ... => RESULT [key=value ...]". Addresses are hexadecimal with
// 0x, every other number decimal, data contiguous lower-case hexadecimal
// pairs; with TraceTime=1 each line ends with its time stamp,
// " | t=0.012345 wire=0.000200".
//
// Without wire time every line is written as it happens. Under
// Timing=wire the lines are kept and written together: when the bench
// waits for the wire anyway, at connect, unplug and disconnect, once the
// board has been idle for IDLE (the end of an operation), and when the
// trace is closed (the board released, the library unloaded, the process
// ending); a 912x Program then costs a write every few milliseconds
// instead of one per transfer.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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
    // How long a board with lines kept is idle before they are written.
    static constexpr std::chrono::milliseconds IDLE{50};

    CBusTrace() = default;
    ~CBusTrace();
    CBusTrace(const CBusTrace&) = delete;
    CBusTrace& operator=(const CBusTrace&) = delete;

    // Appends to `path`, creating it; an empty path traces nothing. `keep`:
    // lines are kept until Flush (and the idle time) writes them.
    bool Open(const std::string& path, bool keep, std::string& error);
    void Write(const CTraceLine& line);
    // Writes the lines kept so far.
    void Flush();

private:
    void WriteOut();  // under m_mutex
    void Tail();

    int m_fd = -1;
    bool m_keep = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_kept;
    uint64_t m_lines = 0;     // lines written or kept so far
    bool m_tailIdle = false;  // the tail waits for the next line
    bool m_closing = false;
    std::thread m_tail;
};

}  // namespace benchsim
