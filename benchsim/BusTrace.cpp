#include "benchsim/BusTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace benchsim {

CTraceLine& CTraceLine::Dec(const char* key, long long value) {
    m_text += ' ';
    m_text += key;
    m_text += '=';
    m_text += std::to_string(value);
    return *this;
}

CTraceLine& CTraceLine::Hex(const char* key, unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    m_text += ' ';
    m_text += key;
    m_text += '=';
    m_text += text;
    return *this;
}

CTraceLine& CTraceLine::Bytes(const char* key, const uint8_t* data, size_t count) {
    static const char digits[] = "0123456789abcdef";
    m_text += ' ';
    m_text += key;
    m_text += '=';
    for (size_t i = 0; i < count; ++i) {
        m_text += digits[data[i] >> 4];
        m_text += digits[data[i] & 15];
    }
    return *this;
}

CTraceLine& CTraceLine::Word(const char* key, const std::string& word) {
    m_text += ' ';
    m_text += key;
    m_text += '=';
    m_text += word;
    return *this;
}

CTraceLine& CTraceLine::Addresses(const char* key, const std::vector<uint8_t>& addresses) {
    m_text += ' ';
    m_text += key;
    m_text += '=';
    for (size_t i = 0; i < addresses.size(); ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%s0x%02x", i ? "," : "", addresses[i]);
        m_text += text;
    }
    return *this;
}

CTraceLine& CTraceLine::Result(int result) {
    m_text += " => ";
    m_text += std::to_string(result);
    return *this;
}

CTraceLine& CTraceLine::Time(std::chrono::nanoseconds at, std::chrono::nanoseconds wire) {
    const auto micro = [](std::chrono::nanoseconds time) {
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
        char text[32];
        std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
        return std::string(text);
    };
    m_text += " | t=" + micro(at) + " wire=" + micro(wire);
    return *this;
}

CBusTrace::~CBusTrace() {
    if (m_fd >= 0) close(m_fd);
}

bool CBusTrace::Open(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    m_fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) error = "the trace file " + path + " cannot be opened: " + std::strerror(errno);
    return m_fd >= 0;
}

void CBusTrace::Write(const CTraceLine& line) {
    if (m_fd < 0) return;
    // One write per line: the line reaches the file whole and at once.
    const std::string text = line.Text() + '\n';
    const ssize_t ignored = ::write(m_fd, text.data(), text.size());
    (void)ignored;
}

}  // namespace benchsim
