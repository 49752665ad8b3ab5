/*
 * Identifies a process by its boot ID and start ticks, both read from /proc. KVThisProcess joins
 * them with a colon, and KVProcessGone splits a stored text at its last colon to compare each half
 * with the present state.
 */
#include "omniburn/records/ProcessIdentity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace {

std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// The state letter and start time (field 22) of /proc/PID/stat; false when
// it cannot be read. The command name may hold spaces and parentheses, so
// the fields are counted from its last ')'.
bool StatOf(int64_t pid, char& state, std::string& ticks) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    // Skips the parenthesis and the blank after it: in "7 (a) b) S 1" the state is the "S".
    size_t at = close + 2;  // field 3, the state
    state = text[at];
    // Nineteen steps, each to just past the next blank, lead from field 3 to field 22.
    for (int field = 3; field < 22; ++field) {
        at = text.find(' ', at);
        if (at == std::string::npos) return false;
        ++at;
    }
    const size_t end = text.find(' ', at);
    ticks = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return !ticks.empty();
}

}  // namespace

ProcessIdentity KVThisProcess() {
    ProcessIdentity self;
    self.pid = getpid();
    char state = 0;
    std::string ticks;
    const std::string boot = BootId();
    if (!boot.empty() && StatOf(self.pid, state, ticks)) self.start = boot + ":" + ticks;
    return self;
}

bool KVProcessGone(int64_t pid, const std::string& start) {
    // kill() takes 0 and negative ids for process groups, and a larger value would not survive the
    // cast to pid_t.
    if (pid <= 0 || pid > INT32_MAX) return false;
    const size_t colon = start.rfind(':');
    if (colon != std::string::npos && start.compare(0, colon, BootId()) != 0) return true;
    // Other errors prove nothing: EPERM means that the process exists but belongs to another user.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
    char state = 0;
    std::string ticks;
    if (!StatOf(pid, state, ticks)) return false;
    // A zombie still has its id, so kill() succeeds on it although the process is over.
    if (state == 'Z' || state == 'X') return true;
    // Without a recorded start a live id cannot be told from a reused one and counts as running.
    return colon != std::string::npos && start.compare(colon + 1, std::string::npos, ticks) != 0;
}
