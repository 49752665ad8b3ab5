#include "droidpipe/ProcessIdentity.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "droidpipe/FileText.h"

namespace droidpipe {

namespace {

// The state letter and start time of /proc/PID/stat; false when there is no such process.
bool ReadStat(int32_t pid, char& state, uint64_t& startTime) {
    const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold blanks and parentheses itself.
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return false;
    std::istringstream fields(stat.substr(name + 1));
    std::string field;
    // Fields 3 (state) to 22 (start time).
    for (int number = 3; number <= 22 && fields >> field; ++number) {
        if (number == 3) state = field.empty() ? '?' : field[0];
        if (number == 22) {
            startTime = std::strtoull(field.c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

}  // namespace

SProcessIdentity ThisProcess() {
    SProcessIdentity self;
    self.pid = static_cast<int32_t>(getpid());
    char state = 0;
    ReadStat(self.pid, state, self.startTime);
    return self;
}

bool IsAlive(const SProcessIdentity& process) {
    if (process.pid <= 0) return false;
    char state = 0;
    uint64_t startTime = 0;
    if (!ReadStat(process.pid, state, startTime)) return false;
    return state != 'Z' && state != 'X' && startTime == process.startTime;
}

}  // namespace droidpipe
