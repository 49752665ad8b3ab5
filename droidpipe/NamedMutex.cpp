/*
 * Polls for an exclusive flock each millisecond until it is held, the time is up or an error ends
 * the attempt. A holder may remove the lock file, so a lock counts only while the path still names
 * the locked file.
 */
#include "droidpipe/NamedMutex.h"

#include <sys/file.h>
#include <unistd.h>

#include <errno.h>

#include <chrono>
#include <thread>

#include "droidpipe/SharedObjectFolder.h"

namespace droidpipe {

CNamedMutex::CNamedMutex(const std::wstring& name, ESharedBy by) : m_path(SharedObjectPath(name, by)), m_by(by) {}

bool CNamedMutex::Wait(unsigned timeoutMs) {
    // Holding is not counted: a second Wait returns at once, and one Release lets go.
    if (m_fd >= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = -1;
    for (;;) {
        if (fd < 0) {
            fd = OpenSharedObject(m_path, m_by, true);
            if (fd < 0) return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (StillNamed(fd, m_path)) {
                m_fd = fd;
                return true;
            }
            // The last user removed it while we waited: take the new one.
            close(fd);
            fd = -1;
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        // Checked after an attempt, so a timeout of 0 still tries once.
        if (timeoutMs != NO_LIMIT && std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd >= 0) close(fd);
    return false;
}

void CNamedMutex::Release(bool remove) {
    if (m_fd < 0) return;
    // Removed while still locked, so a waiter that then gets the old file's lock finds it unnamed
    // and starts over.
    if (remove) unlink(m_path.c_str());
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}

}  // namespace droidpipe
