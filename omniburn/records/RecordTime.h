#pragma once
// Record times: UTC with milliseconds, written as fixed-width ISO 8601 text
// so that the text order is the time order (the file's index on time).

#include <cstdint>
#include <string>

// Milliseconds since 1970-01-01T00:00:00Z.
int64_t KVUtcNowMs();
// "2025-03-04T12:34:56.789Z".
std::string KVUtcTimeText(int64_t ms);

// A time as a user gives it to --since and --until:
//   2025-03-04                  midnight UTC
//   2025-03-04T12:34, 2025-03-04 12:34:56, 2025-03-04T12:34:56.789
//                               UTC, unless followed by Z or +HH:MM / -HH:MM
//   30m, 12h, 7d                that long before `nowMs`
// False for anything else.
bool KVParseRecordTime(const std::string& text, int64_t nowMs, int64_t& ms);
