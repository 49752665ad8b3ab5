#pragma once
// Benchsim's log: one stamped line per event, appended to the configured
// file or written to standard error.

#include <string>

namespace benchsim {

void WriteBenchLog(const std::string& logFile, const std::string& message);

}  // namespace benchsim
