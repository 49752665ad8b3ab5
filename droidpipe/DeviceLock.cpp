#include "droidpipe/DeviceLock.h"

#include <chrono>
#include <thread>

namespace droidpipe {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiter looks; a newcomer that finds others waiting first
// gives them a head start of a few looks.
constexpr auto POLL = std::chrono::microseconds(200);
constexpr auto HEAD_START = std::chrono::milliseconds(1);

}  // namespace

CDeviceLock::CDeviceLock(const std::wstring& identity)
    : m_lock(L"Droidpipe-" + identity + L"-Lock"), m_wait(L"Droidpipe-" + identity + L"-LockWait") {}

CDeviceLock::Result CDeviceLock::Acquire(unsigned timeoutMs) {
    if (m_lock.IsHeld()) return Result::Held;
    m_holder.clear();
    const bool othersWait = m_wait.IsTaken();
    if (!othersWait) {
        switch (m_lock.TryAcquire()) {
        case CAbstractLock::Try::Held:
            return Result::Held;
        case CAbstractLock::Try::Failed:
            return Result::Unavailable;
        case CAbstractLock::Try::Taken:
            break;
        }
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Say that we wait, unless another waiter says so already.
    m_wait.TryAcquire();
    if (othersWait) std::this_thread::sleep_for(HEAD_START);
    Result result = Result::Busy;
    for (;;) {
        const CAbstractLock::Try attempt = m_lock.TryAcquire();
        if (attempt != CAbstractLock::Try::Taken) {
            result = attempt == CAbstractLock::Try::Held ? Result::Held : Result::Unavailable;
            break;
        }
        if (Clock::now() >= deadline) {
            m_holder = m_lock.Holder();
            break;
        }
        if (!m_wait.IsHeld()) m_wait.TryAcquire();
        std::this_thread::sleep_for(POLL);
    }
    m_wait.Release();
    return result;
}

void CDeviceLock::Release() { m_lock.Release(); }

}  // namespace droidpipe
