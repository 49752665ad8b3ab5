#include "droidpipe/DeviceLock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "droidpipe/SharedObjectFolder.h"

namespace droidpipe {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiter looks; a newcomer that finds others waiting first
// gives them a head start of a few looks.
constexpr auto POLL = std::chrono::microseconds(200);
constexpr auto HEAD_START = std::chrono::milliseconds(1);

bool Try(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

}  // namespace

CDeviceLock::CDeviceLock(const std::wstring& serial)
    : m_lockPath(SharedObjectPath(L"Droidpipe-" + serial + L"-Lock")),
      m_waitPath(SharedObjectPath(L"Droidpipe-" + serial + L"-LockWait")) {}

CDeviceLock::~CDeviceLock() {
    Release();
    if (m_lock >= 0) close(m_lock);
    if (m_wait >= 0) close(m_wait);
}

bool CDeviceLock::OpenFiles() {
    if (m_lock < 0) m_lock = OpenSharedObject(m_lockPath, ESharedBy::EveryUser, true);
    if (m_wait < 0) m_wait = OpenSharedObject(m_waitPath, ESharedBy::EveryUser, true);
    return m_lock >= 0 && m_wait >= 0;
}

CDeviceLock::Result CDeviceLock::Acquire(unsigned timeoutMs) {
    if (m_held) return Result::Held;
    if (!OpenFiles()) return Result::Unavailable;
    // Nobody waits (the wait file takes an exclusive lock): try at once.
    bool othersWait = true;
    if (Try(m_wait, LOCK_EX)) {
        flock(m_wait, LOCK_UN);
        othersWait = false;
    }
    if (!othersWait && Try(m_lock, LOCK_EX)) {
        m_held = true;
        return Result::Held;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Say that we wait; someone's quick look at the wait file may be in the way a moment.
    while (!Try(m_wait, LOCK_SH)) {
        if (Clock::now() >= deadline) return Result::Busy;
        std::this_thread::sleep_for(POLL);
    }
    if (othersWait) std::this_thread::sleep_for(HEAD_START);
    for (;;) {
        if (Try(m_lock, LOCK_EX)) {
            m_held = true;
            break;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(POLL);
    }
    flock(m_wait, LOCK_UN);
    return m_held ? Result::Held : Result::Busy;
}

void CDeviceLock::Release() {
    if (!m_held) return;
    flock(m_lock, LOCK_UN);
    m_held = false;
}

}  // namespace droidpipe
