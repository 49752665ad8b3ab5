#include "droidpipe/DefaultSerialArea.h"

#include <algorithm>
#include <cstring>

namespace droidpipe {

namespace {

const wchar_t* const MEMORY_NAME = L"KORVANE_DEFAULT_ANDROID_SERIAL-MapFile";
const wchar_t* const MUTEX_NAME = L"KORVANE_DEFAULT_ANDROID_SERIAL-Mutex";

// Stores the text, NUL-terminated and cut to the area, into the open area.
bool Store(CNamedSharedMemory& memory, CNamedMutex& mutex, const std::string& text) {
    if (!mutex.Wait(CNamedMutex::NO_LIMIT)) return false;
    uint8_t* bytes = memory.Map();
    if (bytes) {
        std::memset(bytes, 0, CDefaultSerialArea::SIZE);
        std::memcpy(bytes, text.data(), std::min(text.size(), CDefaultSerialArea::SIZE - 1));
    }
    memory.Unmap();
    mutex.Release();
    return bytes != nullptr;
}

}  // namespace

CDefaultSerialArea::CDefaultSerialArea() : m_memory(MEMORY_NAME, SIZE), m_mutex(MUTEX_NAME) {}

bool CDefaultSerialArea::Open() {
    if (CNamedSharedMemory::Failed(m_memory.Open())) return false;
    return Store(m_memory, m_mutex, "");
}

std::string CDefaultSerialArea::Read() {
    if (!m_memory.IsOpen()) return {};
    if (!m_mutex.Wait(CNamedMutex::NO_LIMIT)) return {};
    const uint8_t* bytes = m_memory.Map();
    std::string serial;
    if (bytes) serial.assign(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), SIZE - 1));
    m_memory.Unmap();
    m_mutex.Release();
    return serial;
}

bool CDefaultSerialArea::Write(const std::string& serial) {
    CNamedSharedMemory memory(MEMORY_NAME, SIZE);
    CNamedMutex mutex(MUTEX_NAME);
    return !CNamedSharedMemory::Failed(memory.Open()) && Store(memory, mutex, serial);
}

}  // namespace droidpipe
