#pragma once
// The station's log: every status line and message the window shows, one
// entry a line, with its time, the board, the operation and how it ended.
// It keeps the newest entries (a long shift's worth) and gives the text that
// Copy and Save write: tab-separated, one entry a line.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

enum class LogOutcome { Info, Passed, Failed, Warning };

struct LogEntry {
    int64_t timeMs = 0;  // UTC
    std::string board;
    std::string operation;
    std::string text;
    LogOutcome outcome = LogOutcome::Info;

    bool operator==(const LogEntry&) const = default;
};

class OperationLog {
public:
    static constexpr size_t DEFAULT_CAPACITY = 20000;
    explicit OperationLog(size_t capacity = DEFAULT_CAPACITY);

    // One entry per line of `entry.text` (lines end at CR LF, LF or CR;
    // empty lines are left out), the oldest entries making way beyond the
    // capacity; how many were added.
    size_t Add(const LogEntry& entry);
    // Drops the `count` oldest entries (a view makes room before it adds).
    void DropOldest(size_t count);
    size_t Capacity() const { return m_capacity; }
    const std::deque<LogEntry>& Entries() const { return m_entries; }
    // How many of the oldest entries made way, from the first.
    uint64_t Dropped() const { return m_dropped; }

private:
    size_t m_capacity;
    std::deque<LogEntry> m_entries;
    uint64_t m_dropped = 0;
};

// How many entries Add makes of `text`: its non-empty lines.
size_t KVLogLineCount(const std::string& text);
// The local time of day, "12:34:56"; with the date, "2025-03-04 12:34:56".
std::string KVLogTime(int64_t timeMs, bool withDate);
// "2025-03-04 12:34:56<TAB>board<TAB>operation<TAB>text".
std::string KVLogLine(const LogEntry& entry);
