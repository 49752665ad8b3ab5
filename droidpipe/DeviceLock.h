#pragma once
// The lock that every process of every user on this computer takes around
// one register transfer on a device, so that the register address, size
// and data that one transfer writes into the driver's files are never
// mixed with another's. It is named after the device's identity (its
// hardware serial, DeviceIdentity.h), so that one device reached under two
// adb serials (USB and `adb tcpip`) has one lock: "Droidpipe-IDENTITY-Lock",
// an abstract socket name (CAbstractLock), which only a live process can
// hold and no user can take away for good.
//
// Waiters are not queued, so a process that must wait says so by holding
// "Droidpipe-IDENTITY-LockWait" (one waiter speaks for all), and one that
// comes for the lock while others wait lets them go first: two processes
// that hammer one device take turns.

#include <string>

#include "droidpipe/AbstractLock.h"

namespace droidpipe {

class CDeviceLock {
public:
    static constexpr unsigned WAIT_MS = 5000;

    explicit CDeviceLock(const std::wstring& identity);
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

    enum class Result { Held, Busy, Unavailable };
    // Takes the lock, waiting at most timeoutMs: Busy when another
    // process held it all along (Holder() then says who), Unavailable when
    // no socket could be had.
    Result Acquire(unsigned timeoutMs = WAIT_MS);
    void Release();
    bool IsHeld() const { return m_lock.IsHeld(); }
    const std::string& Name() const { return m_lock.Name(); }
    // Who held the lock when the last Acquire gave up: "process 4242 (user
    // alice)"; empty when that could not be told.
    const std::string& Holder() const { return m_holder; }

private:
    CAbstractLock m_lock, m_wait;
    std::string m_holder;
};

}  // namespace droidpipe
