/*
 * Builds the new content in a temporary file and swaps it in at the end. Write gathers bytes in
 * memory and FlushBuffer passes them to the descriptor, so Commit has to flush once more before it
 * syncs and renames. A failed write sets a flag that refuses further writes and makes Commit fail
 * until the next Open. Discard closes and removes whatever is still pending, and a second call
 * finds nothing to do.
 */
#include "shared/AtomicFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr size_t kBufferSize = 1 << 20;

// The file a path finally names, following symbolic links; the path itself
// when it does not exist yet.
std::string ResolveTarget(const std::string& path) {
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string result = resolved;
        free(resolved);
        return result;
    }
    return path;
}

// The mask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
// gives 0666 & ~022 = 0644.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool KVAtomicFile::Open(const std::string& path) {
    Discard();
    m_failed = false;
    m_target = ResolveTarget(path);
    // A hidden name beside the target: same folder, so rename cannot cross file systems.
    const size_t nameStart = m_target.rfind('/') == std::string::npos ? 0 : m_target.rfind('/') + 1;
    std::string pattern = m_target.substr(0, nameStart) + "." + m_target.substr(nameStart) + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkostemp overwrites the six X characters in place, so it needs a writable, terminated array.
    buffer.push_back('\0');
    m_fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (m_fd < 0) return false;
    m_temporary = buffer.data();
    m_buffer.reserve(kBufferSize);
    return true;
}

bool KVAtomicFile::FlushBuffer() {
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_failed = true;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return true;
}

bool KVAtomicFile::Write(const void* data, size_t size) {
    if (m_fd < 0 || m_failed) return false;
    const char* bytes = static_cast<const char*>(data);
    // What was gathered earlier goes out first, which keeps the bytes in order. A block of 1 MiB
    // or more is then written at once instead of waiting in the buffer.
    if (m_buffer.size() + size > kBufferSize) {
        if (!FlushBuffer()) return false;
        if (size >= kBufferSize) {
            m_buffer.assign(bytes, size);
            return FlushBuffer();
        }
    }
    m_buffer.append(bytes, size);
    return true;
}

bool KVAtomicFile::Commit() {
    if (m_fd < 0 || m_failed || !FlushBuffer()) {
        Discard();
        return false;
    }
    struct stat existing {};
    // mkostemp creates the file readable by its owner alone, so the mode has to be set before the
    // rename.
    const mode_t mode = stat(m_target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    bool ok = fchmod(m_fd, mode) == 0 && fsync(m_fd) == 0;
    ok = (::close(m_fd) == 0) && ok;
    m_fd = -1;
    if (ok && ::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        // The temporary name no longer exists after the rename; clearing it keeps the destructor's
        // Discard from unlinking that path.
        m_temporary.clear();
        return true;
    }
    Discard();
    return false;
}

void KVAtomicFile::Discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    m_buffer.clear();
}

bool KVWriteFileAtomically(const std::string& path, std::string_view content) {
    KVAtomicFile file;
    return file.Open(path) && file.Write(content) && file.Commit();
}
