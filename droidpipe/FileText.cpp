/*
 * Reads a file piece by piece until its end, so its size need not be known beforehand.
 */
#include "droidpipe/FileText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace droidpipe {

std::string ReadFileText(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char piece[4096];
    for (;;) {
        const ssize_t n = read(fd, piece, sizeof piece);
        if (n > 0) {
            text.append(piece, static_cast<size_t>(n));
            continue;
        }
        // A signal may interrupt a read before it delivers anything; that is no end.
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(fd);
    return text;
}

}  // namespace droidpipe
