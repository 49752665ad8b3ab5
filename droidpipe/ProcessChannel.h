#pragma once
// A child process (an `adb` command) with its standard input and output on
// pipes: started from an argument vector, never through a shell, so no
// argument is ever read as shell syntax and no command-line length limit
// applies; written to; read without waiting; and watched by a
// CIOREPWorkingThread that sees it end and terminates it on Close.

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "droidpipe/WatcherThread.h"

namespace droidpipe {

class CProcessChannel {
public:
    CProcessChannel() = default;
    ~CProcessChannel() { Close(); }
    CProcessChannel(const CProcessChannel&) = delete;
    CProcessChannel& operator=(const CProcessChannel&) = delete;

    // Starts argv[0], looked up on the search path, with the rest as its
    // arguments; standard error joins standard output. Closes whatever ran
    // before. Nonzero on success; 0 when the program cannot be started.
    int Start(const std::vector<std::wstring>& argv);
    // Everything the process wrote and nobody read yet, without waiting:
    // up to 4096 bytes per pipe read, until 16384 bytes or more are in.
    std::wstring Read();
    // Sends the text whole to the process's standard input; false when
    // the process is gone.
    bool Write(const std::wstring& text);
    // Stops the watcher (which kills a process that still runs) and closes the pipes.
    void Close();

    // A process was started and has not ended.
    bool IsRunning() const;
    // The process has ended (true as well when none was started).
    bool HasEnded() const { return !IsRunning(); }
    // The process id of the last process started, 0 before the first.
    pid_t ProcessId() const { return m_pid; }

    enum class Wait { Output, Ended, Timeout };
    // Returns as soon as output waits or the process has ended, else after timeoutMs.
    Wait WaitForOutput(unsigned timeoutMs);
    // Waits at most timeoutMs for the process to end; true when it has.
    bool WaitForEnd(unsigned timeoutMs);
    // The exit status of the process once it has ended by itself; -1
    // while it runs, when a signal ended it, or when none was started.
    int ExitStatus() const { return m_watcher ? m_watcher->ExitStatus() : -1; }

private:
    void CloseLocked();

    std::mutex m_lock;
    int m_input = -1;   // our end of the child's standard input
    int m_output = -1;  // our end of the child's standard output and error
    pid_t m_pid = 0;
    int m_pidfd = -1;
    std::unique_ptr<CIOREPWorkingThread> m_watcher;
    std::string m_partial;  // the start of a UTF-8 character whose rest has not arrived
};

}  // namespace droidpipe
