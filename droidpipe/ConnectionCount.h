#pragma once
// How many boards, in all processes, have one device connected: the
// shared memory "Droidpipe-" + serial guarded by the mutex of the same name
// + "-Mutex". Each process keeps its own share next to its identity, and
// the shares of processes that are gone are dropped, so a process that
// crashed while connected never keeps the count up. The first connection
// of a device and the last one to leave run the caller's actions.

#include <functional>
#include <string>

#include "droidpipe/NamedMutex.h"
#include "droidpipe/NamedSharedMemory.h"

namespace droidpipe {

class CConnectionCount {
public:
    static constexpr unsigned JOIN_WAIT_MS = 2000;
    static constexpr unsigned MAX_PROCESSES = 64;

    explicit CConnectionCount(const std::wstring& serial);
    ~CConnectionCount() { Close(); }
    CConnectionCount(const CConnectionCount&) = delete;
    CConnectionCount& operator=(const CConnectionCount&) = delete;

    // Counts one more connection: 1, or 0 after writing the reason to
    // `logError`. When no live connection existed, `first` runs (under the
    // mutex) and its failure (nonzero) fails the join.
    int Join(const std::function<int()>& first, const std::function<void(const std::wstring&)>& logError);
    // Counts one connection less; `last` runs when it was the last one.
    void Leave(const std::function<void()>& last);
    // Lets go of the shared memory and the mutex.
    void Close();
    // The shared memory was opened (a join was tried).
    bool IsOpen() const { return m_memory.IsOpen(); }

    // The live connections of the device over all processes, without taking part.
    static int Peek(const std::wstring& serial);

private:
    CNamedSharedMemory m_memory;
    CNamedMutex m_mutex;
};

}  // namespace droidpipe
