#include "droidpipe/GuardedThread.h"

namespace droidpipe {

bool RunGuarded(const std::function<void()>& work) noexcept {
    try {
        work();
        return true;
    } catch (...) {
        return false;
    }
}

CGuardedThread::CGuardedThread(std::function<void()> work) noexcept {
    try {
        m_thread = std::jthread([work = std::move(work)] { RunGuarded(work); });
    } catch (...) {
        // No thread (or no memory for the work): nothing runs.
    }
}

void CGuardedThread::Join() noexcept {
    if (!m_thread.joinable()) return;
    try {
        m_thread.join();
    } catch (...) {
    }
}

}  // namespace droidpipe
