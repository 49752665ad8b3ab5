#pragma once
// What the modules of one board share: the lock that puts their calls in
// one order (calls from the window's thread and a worker never interleave
// on the bus), whether the adapter has gone away, and the library's log.

#include <mutex>
#include <string>

namespace i2cdev {

class CBoardState {
public:
    CBoardState(std::string node, std::string logFile) : m_node(std::move(node)), m_logFile(std::move(logFile)) {}

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

    // Once the adapter is gone every call answers KV_BB_DEVICE_NOT_RUNNING
    // and the board hands out no modules. Under the lock.
    bool Gone() const { return m_gone; }
    // Takes note of an errno of a call on the board's devices; true (and
    // a log line, once) when it says the device has gone away.
    bool Failed(int error, const std::string& call);

    const std::string& Node() const { return m_node; }
    void Log(const std::string& message) const;
    // The line of a call that ended in an exception (the frame's entry guard words it).
    void LogFailure(const std::string& line) const noexcept;

private:
    std::mutex m_mutex;
    std::string m_node;
    std::string m_logFile;
    bool m_gone = false;
};

}  // namespace i2cdev
