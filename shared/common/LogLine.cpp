/*
 * Builds the whole line, stamped with local time to the second, before a single write sends it
 * out.
 */
#include "shared/common/LogLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

void KVAppendLogLine(const std::string& file, const char* source, const std::string& message) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    const std::string line = std::string(stamp) + " " + source + ": " + message + "\n";
    const int fd = file.empty() ? -1 : open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const ssize_t ignored = ::write(fd >= 0 ? fd : STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    // Standard error was only borrowed as the fallback, so just a descriptor opened here is
    // closed.
    if (fd >= 0) close(fd);
}
