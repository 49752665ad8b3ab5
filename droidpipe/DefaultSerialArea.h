#pragma once
// The default-serial area: 512 bytes of shared memory named
// "KORVANE_DEFAULT_ANDROID_SERIAL-MapFile", guarded by the mutex
// "KORVANE_DEFAULT_ANDROID_SERIAL-Mutex", holding the NUL-terminated adb
// serial of the device that another program on this computer wants listed
// first, or an empty text.

#include <string>

#include "droidpipe/NamedMutex.h"
#include "droidpipe/NamedSharedMemory.h"

namespace droidpipe {

class CDefaultSerialArea {
public:
    static constexpr size_t SIZE = 512;

    CDefaultSerialArea();
    // Creates or opens the area and clears it, so that every load of the
    // library starts without a default device; false when it cannot be had.
    bool Open();
    bool IsOpen() const { return m_memory.IsOpen(); }
    // The serial to list first, or empty.
    std::string Read();
    // Names the device to list first: what another program does (an
    // empty serial clears it). False when the area cannot be had.
    static bool Write(const std::string& serial);
    const std::string& Path() const { return m_memory.Path(); }

private:
    // Both named in the folder of the moment the area is made.
    CNamedSharedMemory m_memory;
    CNamedMutex m_mutex;
};

}  // namespace droidpipe
