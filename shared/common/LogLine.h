#pragma once
// One stamped log line ("2026-12-18 11:15:39 Source: message") appended to a
// file, or written to standard error when the file is empty or cannot be
// opened. One write per line on an appending descriptor, so lines of
// several processes sharing the file never interleave.

#include <string>

void KVAppendLogLine(const std::string& file, const char* source, const std::string& message);
