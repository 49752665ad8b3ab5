/*
 * Hands each message to the shared log writer under the bench's name.
 */
#include "benchsim/BenchLog.h"

#include "shared/common/LogLine.h"

namespace benchsim {

void WriteBenchLog(const std::string& logFile, const std::string& message) {
    KVAppendLogLine(logFile, "Benchsim", message);
}

}  // namespace benchsim
