/*
 * Watches a child from its own thread until it exits or Stop asks for its death, then reaps it and
 * announces the end. Requests go in through m_keepRunning and the m_wake event; results come out
 * through m_ended, m_exitStatus and m_changed. Begin comes before any wait.
 */
#include "droidpipe/WatcherThread.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <errno.h>

#include <chrono>

#include "droidpipe/GuardedThread.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace droidpipe {

namespace {

int SendSignal(int pidfd, pid_t pid, int signal) {
    // A process descriptor keeps naming the same process, while a bare pid can be given to a new
    // one after reaping.
    if (pidfd >= 0) return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
    return kill(pid, signal);
}

}  // namespace

CIOREPWorkingThread::CIOREPWorkingThread(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CIOREPWorkingThread::~CIOREPWorkingThread() {
    Stop(0);
    // Joined before m_wake is closed, because Run polls that descriptor.
    if (m_thread.joinable()) m_thread.join();
    if (m_wake >= 0) close(m_wake);
}

bool CIOREPWorkingThread::Begin() {
    try {
        m_thread = std::thread([this] {
            // Whatever goes wrong inside, the watcher ends as if the process had.
            if (!RunGuarded([this] { Run(); })) {
                m_ended = true;
                m_changed.notify_all();
            }
        });
    } catch (...) {
        return false;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_started; });
    return true;
}

bool CIOREPWorkingThread::Stop(unsigned timeoutMs) {
    // Cleared before the wake-up is written, so that the woken watcher finds it cleared.
    m_keepRunning = false;
    const uint64_t one = 1;
    if (m_wake >= 0) (void)!write(m_wake, &one, sizeof one);
    return WaitEnded(timeoutMs);
}

bool CIOREPWorkingThread::WaitEnded(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended.load(); });
}

void CIOREPWorkingThread::Reap() {
    siginfo_t info{};
    for (;;) {
        const int r = m_pidfd >= 0 ? waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_pidfd), &info, WEXITED)
                                   : waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED);
        if (r == 0) {
            // An exit with 3 stores 3; death by a signal leaves the initial -1.
            if (info.si_code == CLD_EXITED) m_exitStatus = info.si_status;
            return;
        }
        // ECHILD: someone else reaped it already.
        if (errno != EINTR) return;
    }
}

void CIOREPWorkingThread::Run() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started = true;
    }
    m_changed.notify_all();
    for (;;) {
        if (!m_keepRunning) {
            // The break leads to Reap, which blocks until the killed process is really gone.
            SendSignal(m_pidfd, m_pid, SIGKILL);
            break;
        }
        if (m_pidfd >= 0) {
            pollfd fds[2] = {{m_pidfd, POLLIN, 0}, {m_wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[0].revents) break;
        } else {
            siginfo_t info{};
            info.si_pid = 0;
            // WNOWAIT only looks and leaves the child for Reap, which needs its status. WNOHANG
            // answers 0 with si_pid still 0 while the child runs.
            if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT | WNOHANG) != 0 || info.si_pid != 0) break;
            pollfd wake{m_wake, POLLIN, 0};
            // A pause of 10 ms between looks, cut short when Stop writes the event.
            poll(&wake, 1, 10);
        }
    }
    Reap();
    {
        // Set under the mutex, so a waiter cannot miss the change between testing m_ended and
        // going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

}  // namespace droidpipe
