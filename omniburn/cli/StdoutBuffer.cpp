/*
 * The constructor records whether standard output is a regular file and where the command's text
 * starts; Flush hands gathered text on, and Abandon drops it and cuts the file back to that start.
 */
#include "omniburn/cli/StdoutBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

StdoutBuffer::StdoutBuffer() {
    std::fflush(stdout);
    struct stat info{};
    if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return;
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    // An appending file is written at its end, wherever its offset stands.
    const off_t start = flags >= 0 && (flags & O_APPEND) ? info.st_size : lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (start < 0) return;
    m_regular = true;
    m_start = start;
}

void StdoutBuffer::Flush() {
    if (m_text.empty()) return;
    std::fwrite(m_text.data(), 1, m_text.size(), stdout);
    m_text.clear();
    std::fflush(stdout);
}

void StdoutBuffer::Abandon() {
    m_text.clear();
    // What stdio still holds must go out before the cut, or it would land after it.
    std::fflush(stdout);
    if (!m_regular) return;
    m_takenBack = ftruncate(STDOUT_FILENO, m_start) == 0 && lseek(STDOUT_FILENO, m_start, SEEK_SET) == m_start;
}
