#pragma once
// The threads Droidpipe starts. What a thread's work throws is caught
// there, so it never reaches std::terminate and ends the host program: the
// work is left undone, which its owner sees as a failure. A thread the
// system cannot give runs nothing, and says so.

#include <functional>
#include <thread>

namespace droidpipe {

// Runs `work`, catching whatever it throws; false when it threw.
bool RunGuarded(const std::function<void()>& work) noexcept;

class CGuardedThread {
public:
    // Starts `work` on a thread of its own.
    explicit CGuardedThread(std::function<void()> work) noexcept;
    // Waits for the work to end.
    ~CGuardedThread() { Join(); }
    CGuardedThread(CGuardedThread&&) noexcept = default;
    CGuardedThread& operator=(CGuardedThread&&) noexcept = default;

    void Join() noexcept;

private:
    std::jthread m_thread;
};

}  // namespace droidpipe
