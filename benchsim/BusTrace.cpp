/*
 * Builds trace lines and brings them to the file. CTraceLine collects one line piece by piece in
 * the order its methods are called, so Result and Time belong after the keys. CBusTrace puts
 * finished lines into m_kept and writes them out either at once or, when lines are kept, on Flush,
 * at a size limit or from a background thread after a quiet spell. Calling threads and that thread
 * share m_kept, m_lines and the two flags under m_mutex.
 */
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

// The width is a minimum: with digits 2, 0x5 becomes 0x05, while 0x123 stays 0x123.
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
        // High half first: 0xA5 gives 'a', then '5'. With count 0 the key stands with nothing
        // after the equals sign.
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
        // The remainder is padded to six places: 12345 microseconds give 0 and 012345, so
        // "0.012345". Anything below a microsecond is cut off.
        std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
        return std::string(text);
    };
    m_text += " | t=" + micro(at) + " wire=" + micro(wire);
    return *this;
}

CBusTrace::~CBusTrace() {
    if (m_tail.joinable()) {
        {
            // The flag is set under the lock, so Tail cannot miss the wake-up between testing
            // m_closing and starting to wait.
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_one();
        m_tail.join();
    }
    // After the join nobody else writes; what is still kept goes out before the file is closed.
    std::lock_guard lock(m_mutex);
    WriteOut();
    if (m_fd >= 0) close(m_fd);
}

bool CBusTrace::Open(const std::string& path, bool keep, std::string& error) {
    // m_fd stays -1, which makes Write and Flush return at once.
    if (path.empty()) return true;
    std::error_code ignored;
    // An error here is ignored because the open below fails as well and supplies the message.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    m_fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        error = "the trace file " + path + " cannot be opened: " + std::strerror(errno);
        return false;
    }
    m_keep = keep;
    // Started last, when m_fd and m_keep have their final values.
    if (m_keep) m_tail = std::thread([this] { Tail(); });
    return true;
}

void CBusTrace::Write(const CTraceLine& line) {
    if (m_fd < 0) return;
    std::unique_lock lock(m_mutex);
    m_kept += line.Text();
    m_kept += '\n';
    ++m_lines;
    // The size limit bounds the memory used while a long run of calls never waits or pauses.
    if (!m_keep || m_kept.size() >= 65536) WriteOut();
    // Only the first line after a quiet spell has to wake the tail; otherwise it is already in a
    // timed wait. Unlocking first spares it from waking to a held mutex.
    if (m_tailIdle) {
        m_tailIdle = false;
        lock.unlock();
        m_wake.notify_one();
    }
}

void CBusTrace::Flush() {
    if (m_fd < 0) return;
    std::lock_guard lock(m_mutex);
    WriteOut();
}

void CBusTrace::WriteOut() {
    // One write for what is kept: the lines reach the file whole, in order.
    for (size_t at = 0; at < m_kept.size();) {
        // A write may take only part of the text, so the loop goes on from where it stopped. On an
        // error the rest is dropped, not kept for another try.
        const ssize_t written = ::write(m_fd, m_kept.data() + at, m_kept.size() - at);
        if (written <= 0) break;
        at += static_cast<size_t>(written);
    }
    m_kept.clear();
}

// Writes what is kept once no line has come for IDLE; waits for the next
// line without waking while there is nothing to write.
void CBusTrace::Tail() {
    std::unique_lock lock(m_mutex);
    while (!m_closing) {
        if (m_kept.empty() && m_tailIdle) {
            m_wake.wait(lock);
            continue;
        }
        // The wait releases the lock, so a changed line count shows that the board was busy, and a
        // new full wait begins. A line arriving 30 ms into one wait is seen at 50 ms and written
        // at about 100 ms if no other follows.
        const uint64_t seen = m_lines;
        m_wake.wait_for(lock, IDLE);
        if (m_lines != seen || m_closing) continue;
        WriteOut();
        m_tailIdle = true;
    }
}

}  // namespace benchsim
