#pragma once
// A lock that every process of every user on this computer shares by
// name, with no file behind it: a Unix socket bound to the name in the
// abstract namespace and listening while the lock is held. Only a live
// process can hold it: the kernel gives the name up the moment its holder
// closes the socket or dies, and since there is no file, no user can make
// the name unusable for others (no mode to change, nothing to create
// first, nothing to leave behind). A waiter can ask who holds it: the
// holder's process id and user (SO_PEERCRED).
//
// The name is the object's path in the shared-object folder
// (SharedObjectPath: "/dev/shm/Droidpipe-KVA0000001-Lock"), so that
// processes that point DROIDPIPE_SHM_DIR elsewhere (tests) meet only each
// other; a path too long for a socket name goes by its hash. Abstract
// names belong to a network namespace: processes in another (a container
// of its own network) do not meet these.

#include <string>

namespace droidpipe {

class CAbstractLock {
public:
    // The lock of the shared object `name` ("Droidpipe-KVA0000001-Lock").
    explicit CAbstractLock(const std::wstring& name);
    ~CAbstractLock() { Release(); }
    CAbstractLock(const CAbstractLock&) = delete;
    CAbstractLock& operator=(const CAbstractLock&) = delete;

    enum class Try { Held, Taken, Failed };
    // Takes the lock when nobody holds it, without waiting. Failed: no
    // socket could be had (the process is out of descriptors).
    Try TryAcquire();
    // Waits at most timeoutMs (NO_LIMIT: as long as it takes); true once held.
    static constexpr unsigned NO_LIMIT = ~0u;
    bool Wait(unsigned timeoutMs);
    void Release();
    bool IsHeld() const { return m_socket >= 0; }

    // Whether some process holds the lock now (asked without taking it).
    bool IsTaken() const;
    // Who holds it now: "process 4242 (user alice)"; empty when nobody
    // does or it cannot be told.
    std::string Holder() const;
    // The socket's name (without the abstract namespace's leading NUL).
    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    int m_socket = -1;
};

}  // namespace droidpipe
