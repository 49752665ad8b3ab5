#pragma once
// A mutex that processes share by name: an exclusive flock on a lock file
// in the shared-object folder. The kernel lets go of it when its holder
// dies, so a crashed process never leaves it taken.

#include <string>

#include "droidpipe/SharedObjectFolder.h"

namespace droidpipe {

class CNamedMutex {
public:
    static constexpr unsigned NO_LIMIT = ~0u;

    explicit CNamedMutex(const std::wstring& name, ESharedBy by = ESharedBy::EveryUser);
    ~CNamedMutex() { Release(); }
    CNamedMutex(const CNamedMutex&) = delete;
    CNamedMutex& operator=(const CNamedMutex&) = delete;

    // Waits at most timeoutMs (NO_LIMIT: as long as it takes); true once held.
    bool Wait(unsigned timeoutMs);
    // Lets go. With `remove` the lock file goes first: for an object that
    // nobody uses any more. Whoever waited on it then takes a new one.
    void Release(bool remove = false);
    bool IsHeld() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    ESharedBy m_by;
    int m_fd = -1;
};

}  // namespace droidpipe
