#pragma once
// How many boards, in all processes of all users, have one device
// connected, with no file behind the count: each connected board holds
// one of the device's connection names ("Droidpipe-IDENTITY-Connection-K",
// abstract socket names, CAbstractLock), which the kernel gives up when
// the board lets go or its process dies, so a process that crashed while
// connected never keeps the count up and no user can block the count for
// good. Joining and leaving happen under the device's mutex
// ("Droidpipe-IDENTITY-Mutex", the same kind of name). The first
// connection of a device and the last one to leave run the caller's
// actions. The device is named by its identity, so that its two adb
// serials count together.

#include <functional>
#include <memory>
#include <string>

#include "droidpipe/AbstractLock.h"

namespace droidpipe {

class CConnectionCount {
public:
    static constexpr unsigned JOIN_WAIT_MS = 2000;
    // Connections of one device at once, over all processes.
    static constexpr unsigned MAX_CONNECTIONS = 64;

    explicit CConnectionCount(const std::wstring& identity);
    ~CConnectionCount() { Close(); }
    CConnectionCount(const CConnectionCount&) = delete;
    CConnectionCount& operator=(const CConnectionCount&) = delete;

    // Counts one more connection: 1, or 0 after writing the reason to
    // `logError`. When no live connection existed, `first` runs (under the
    // mutex) and its failure (nonzero) fails the join.
    int Join(const std::function<int()>& first, const std::function<void(const std::wstring&)>& logError);
    // Counts one connection less; `last` runs when it was the last one.
    // Waits for the mutex at most JOIN_WAIT_MS: a process that keeps it
    // cannot hold up a disconnection (the connection still goes, `last`
    // does not run and the cache stays off, the safe side).
    void Leave(const std::function<void()>& last);
    // Lets go of the connection without counting it off.
    void Close();
    // This object holds a connection (a join succeeded and was not left).
    bool IsOpen() const { return m_slot && m_slot->IsHeld(); }

    // The live connections of the device over all processes, without taking part.
    static int Peek(const std::wstring& identity);

private:
    std::wstring m_identity;
    CAbstractLock m_mutex;
    std::unique_ptr<CAbstractLock> m_slot;
};

}  // namespace droidpipe
