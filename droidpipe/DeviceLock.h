#pragma once
// The lock that every process of every user on this computer takes around
// one register transfer on a device, so that the register address, size
// and data that one transfer writes into the driver's files are never
// mixed with another's: an exclusive flock on the file
// "Droidpipe-SERIAL-Lock" of the shared-object folder (mode 0666, opened
// without following links). The kernel lets go of it when its holder dies.
//
// flock does not queue its waiters, so a process that must wait says so
// with a shared lock on "Droidpipe-SERIAL-LockWait", and one that comes
// for the lock while others wait lets them go first: two processes that
// hammer one device take turns.

#include <string>

namespace droidpipe {

class CDeviceLock {
public:
    static constexpr unsigned WAIT_MS = 5000;

    explicit CDeviceLock(const std::wstring& serial);
    ~CDeviceLock();
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

    enum class Result { Held, Busy, Unavailable };
    // Takes the lock, waiting at most timeoutMs: Busy when another
    // process held it all along, Unavailable when its file cannot be had.
    Result Acquire(unsigned timeoutMs = WAIT_MS);
    void Release();
    bool IsHeld() const { return m_held; }
    const std::string& Path() const { return m_lockPath; }

private:
    bool OpenFiles();

    std::string m_lockPath, m_waitPath;
    int m_lock = -1, m_wait = -1;
    bool m_held = false;
};

}  // namespace droidpipe
