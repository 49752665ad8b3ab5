/*
 * Keeps the log's newest lines in a deque and formats them as text. Add and KVLogLineCount split
 * text through the same ForEachLine, so a count taken beforehand matches what Add will append.
 */
#include "omniburn/core/status/OperationLog.h"

#include <time.h>

#include <algorithm>
#include <ctime>

// A capacity of 0 becomes 1, so the newest line is kept.
OperationLog::OperationLog(size_t capacity) : m_capacity(std::max<size_t>(capacity, 1)) {}

namespace {

// Calls `line` with each non-empty line of `text`.
template <typename Line>
void ForEachLine(const std::string& text, Line line) {
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) line(text.substr(start, end - start));
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

}  // namespace

size_t OperationLog::Add(const LogEntry& entry) {
    size_t added = 0;
    ForEachLine(entry.text, [&](std::string text) {
        LogEntry line = entry;
        line.text = std::move(text);
        m_entries.push_back(std::move(line));
        ++added;
    });
    // Trimmed once after all lines are in: a text with more lines than the capacity keeps its last
    // ones, while the result still counts all of them.
    if (m_entries.size() > m_capacity) DropOldest(m_entries.size() - m_capacity);
    return added;
}

void OperationLog::DropOldest(size_t count) {
    count = std::min(count, m_entries.size());
    m_entries.erase(m_entries.begin(), m_entries.begin() + static_cast<std::ptrdiff_t>(count));
    // Counts what was really removed, after the clamp.
    m_dropped += count;
}

size_t KVLogLineCount(const std::string& text) {
    size_t count = 0;
    ForEachLine(text, [&](const std::string&) { ++count; });
    return count;
}

std::string KVLogTime(int64_t timeMs, bool withDate) {
    // Rounds down before 1970 too: -1 ms divides to 0 with remainder -1, giving second -1 rather
    // than 0.
    const time_t seconds = static_cast<time_t>(timeMs / 1000 - (timeMs % 1000 < 0 ? 1 : 0));
    struct tm local {};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, withDate ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", &local);
    return text;
}

std::string KVLogLine(const LogEntry& entry) {
    // A tab inside a field would shift the columns of whatever reads the line.
    auto field = [](std::string text) {
        std::replace(text.begin(), text.end(), '\t', ' ');
        return text;
    };
    return KVLogTime(entry.timeMs, true) + '\t' + field(entry.board) + '\t' + field(entry.operation) + '\t' +
           field(entry.text);
}
