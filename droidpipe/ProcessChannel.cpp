#include "droidpipe/ProcessChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <errno.h>

#include "droidpipe/Utf8Pieces.h"
#include "shared/common/TextConvert.h"

extern char** environ;

namespace droidpipe {

namespace {

constexpr size_t READ_PIECE = 4096;
constexpr size_t READ_LIMIT = 16384;

int OpenProcessDescriptor(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Writes everything, waiting while the pipe is full; false once the reader is gone.
bool WriteAll(int fd, int pidfd, const std::string& bytes) {
    // A reader that went away must not end this process with SIGPIPE.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    bool ok = true;
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0) {
            at += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{fd, POLLOUT, 0}, {pidfd, POLLIN, 0}};
            poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 10);
            if (pidfd >= 0 && fds[1].revents) {
                ok = false;
                break;
            }
            continue;
        }
        ok = false;
        break;
    }
    if (!ok && errno == EPIPE) {
        const timespec none{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

}  // namespace

int CProcessChannel::Start(const std::vector<std::wstring>& argv) {
    std::lock_guard<std::mutex> lock(m_lock);
    CloseLocked();
    if (argv.empty()) return 0;

    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) < 0) return 0;
    if (pipe2(output, O_CLOEXEC) < 0) {
        close(input[0]);
        close(input[1]);
        return 0;
    }
    std::vector<std::string> narrow;
    for (const std::wstring& a : argv) narrow.push_back(KVToNarrow(a));
    std::vector<char*> args;
    for (std::string& a : narrow) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // Nothing else the host holds reaches the child (an adb server that it
    // starts lives on with whatever it inherits): not our logs or sockets,
    // not the host's own descriptors opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling and nothing blocked,
    // whatever the host program did to its own.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    close(output[1]);
    if (spawned != 0) {
        close(input[1]);
        close(output[0]);
        return 0;
    }
    fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);
    fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    m_input = input[1];
    m_output = output[0];
    m_pid = pid;
    m_pidfd = OpenProcessDescriptor(pid);
    m_watcher = std::make_unique<CIOREPWorkingThread>(pid, m_pidfd);
    if (!m_watcher->Begin()) {
        // Unwatched, it would never be reaped: end it now.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        m_watcher.reset();
        CloseLocked();
        return 0;
    }
    return 1;
}

std::wstring CProcessChannel::Read() {
    if (m_output < 0) return {};
    std::string bytes;
    bytes.swap(m_partial);
    size_t collected = 0;
    char piece[READ_PIECE];
    while (collected < READ_LIMIT) {
        int waiting = 0;
        if (ioctl(m_output, FIONREAD, &waiting) < 0 || waiting <= 0) break;
        const size_t want = static_cast<size_t>(waiting) < READ_PIECE ? static_cast<size_t>(waiting) : READ_PIECE;
        const ssize_t n = read(m_output, piece, want);
        if (n <= 0) break;
        bytes.append(piece, static_cast<size_t>(n));
        collected += static_cast<size_t>(n);
    }
    // A character split across two reads is kept whole for the next one,
    // unless the process is gone and its rest will never come.
    const size_t complete = HasEnded() ? bytes.size() : CompleteUtf8Length(bytes);
    m_partial = bytes.substr(complete);
    bytes.resize(complete);
    return KVToWide(bytes);
}

bool CProcessChannel::Write(const std::wstring& text) {
    if (m_input < 0) return false;
    return WriteAll(m_input, m_pidfd, KVToNarrow(text));
}

void CProcessChannel::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    CloseLocked();
}

void CProcessChannel::CloseLocked() {
    if (m_watcher) {
        // Killing and reaping a process takes well under the 100 ms allowed;
        // the watcher is joined either way, so it never outlives the channel.
        m_watcher->Stop(100);
        m_watcher.reset();
    }
    for (int* fd : {&m_input, &m_output, &m_pidfd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    m_partial.clear();
}

bool CProcessChannel::IsRunning() const { return m_watcher && !m_watcher->HasEnded(); }

CProcessChannel::Wait CProcessChannel::WaitForOutput(unsigned timeoutMs) {
    if (m_output < 0) return Wait::Ended;
    pollfd fds[2] = {{m_output, POLLIN, 0}, {m_pidfd, POLLIN, 0}};
    const int count = m_pidfd >= 0 ? 2 : 1;
    int r;
    do {
        r = poll(fds, count, static_cast<int>(timeoutMs));
    } while (r < 0 && errno == EINTR);
    if (fds[0].revents & POLLIN) return Wait::Output;
    if ((fds[0].revents & (POLLHUP | POLLERR)) || (count == 2 && fds[1].revents)) return Wait::Ended;
    return HasEnded() ? Wait::Ended : Wait::Timeout;
}

bool CProcessChannel::WaitForEnd(unsigned timeoutMs) {
    if (!m_watcher) return true;
    return m_watcher->WaitEnded(timeoutMs);
}

}  // namespace droidpipe
