#pragma once
// The thread that watches one child process of a process channel: it
// notices the moment the process ends, terminates it when the channel lets
// it go, and always reaps it, so that no zombie is left behind.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace droidpipe {

class CIOREPWorkingThread {
public:
    // `pidfd` may be -1 when the system gives no process descriptor; the
    // watcher then polls the process every 10 ms.
    CIOREPWorkingThread(pid_t pid, int pidfd);
    ~CIOREPWorkingThread();
    CIOREPWorkingThread(const CIOREPWorkingThread&) = delete;
    CIOREPWorkingThread& operator=(const CIOREPWorkingThread&) = delete;

    // Starts the thread and returns once it watches; false when the system
    // gives no thread (the process is then not watched).
    bool Begin();
    // Clears keep-running: the process is killed if it still runs. Waits
    // at most timeoutMs for the watcher to see the end; true when it did.
    bool Stop(unsigned timeoutMs);
    // Whether the process has ended (and was reaped).
    bool HasEnded() const { return m_ended; }
    bool WaitEnded(unsigned timeoutMs);
    // The exit status of a process that ended and was reaped; -1 while it
    // runs and when a signal ended it.
    int ExitStatus() const { return m_exitStatus; }

private:
    void Run();
    void Reap();

    const pid_t m_pid;
    const int m_pidfd;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_keepRunning{true};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_exitStatus{-1};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started = false;
};

}  // namespace droidpipe
