#pragma once
// The default-serial area of this user: 512 bytes of shared memory named
// "KORVANE_DEFAULT_ANDROID_SERIAL-MapFile" with the user's id
// ("…-MapFile-uid1000", see SharedObjectFolder.h), guarded by the mutex
// "KORVANE_DEFAULT_ANDROID_SERIAL-Mutex" of the user, holding the
// NUL-terminated adb serial of the device that another program of the user
// wants listed first, or an empty text. Behind the 512 bytes the area keeps
// the processes that use it: it is made on a process's first use (which
// clears it, so that every process starts without a default device) and
// removed when its last user leaves.

#include <string>

#include "droidpipe/NamedMutex.h"
#include "droidpipe/NamedSharedMemory.h"

namespace droidpipe {

class CDefaultSerialArea {
public:
    static constexpr size_t SIZE = 512;
    static constexpr unsigned MAX_USERS = 64;

    CDefaultSerialArea();
    ~CDefaultSerialArea() { Leave(); }
    CDefaultSerialArea(const CDefaultSerialArea&) = delete;
    CDefaultSerialArea& operator=(const CDefaultSerialArea&) = delete;

    // Joins the area: makes or opens it, counts this process among its users
    // and clears it; false when it cannot be had.
    bool Open();
    bool IsOpen() const { return m_memory.IsOpen(); }
    // The serial to list first, or empty; joins the area on first use.
    std::string Read();
    // This process stops using the area; the last user removes it.
    void Leave();
    // Names the device to list first: what another program does (an
    // empty serial clears it). False when the area cannot be had.
    static bool Write(const std::string& serial);
    const std::string& Path() const { return m_memory.Path(); }

private:
    CNamedSharedMemory m_memory;
    CNamedMutex m_mutex;
    bool m_tried = false;  // the first use came: a failed one is not tried again
};

}  // namespace droidpipe
