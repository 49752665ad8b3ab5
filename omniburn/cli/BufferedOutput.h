#pragma once
// Output for long listings: text gathered in a buffer and written in large
// pieces, never flushed per line (a HEX file's description is a line per
// record, millions of them). Flushed when full, on Flush and when destroyed.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class BufferedOutput {
public:
    explicit BufferedOutput(std::FILE* out = stdout) : m_out(out) { m_text.reserve(kSize); }
    ~BufferedOutput() { Flush(); }
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    BufferedOutput& operator<<(std::string_view text);
    BufferedOutput& operator<<(char c);
    // A number in decimal, and in hexadecimal with 0x and at least `digits` upper-case digits.
    BufferedOutput& Decimal(uint64_t value);
    BufferedOutput& Hex(uint64_t value, int digits);
    void Flush();

private:
    static constexpr size_t kSize = 256 << 10;
    void Room() {
        if (m_text.size() >= kSize) Flush();
    }

    std::FILE* m_out;
    std::string m_text;
};
