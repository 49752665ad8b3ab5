#include "hublane/HublaneLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

namespace hublane {

void CHublaneLog::Write(const std::string& message) const {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const std::string line = std::string(stamp) + " Hublane: " + message + "\n";

    // One write per line on an appending descriptor: lines of several
    // processes sharing the file never interleave.
    int fd = STDERR_FILENO;
    if (!m_file.empty()) fd = open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) fd = STDERR_FILENO;
    const ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    if (fd != STDERR_FILENO) close(fd);
}

}  // namespace hublane
