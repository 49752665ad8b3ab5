/*
 * Shares one serial text between processes of a user through mapped memory, with a table of user
 * processes behind it. Open registers this process and clears the text, Read copies the text out,
 * and Leave unregisters and removes the memory once no user remains. Each access maps the memory
 * only while the mutex is held and unmaps it before the release.
 */
#include "droidpipe/DefaultSerialArea.h"

#include <algorithm>
#include <cstring>

#include "droidpipe/ProcessShares.h"

namespace droidpipe {

namespace {

const wchar_t* const MEMORY_NAME = L"KORVANE_DEFAULT_ANDROID_SERIAL-MapFile";
const wchar_t* const MUTEX_NAME = L"KORVANE_DEFAULT_ANDROID_SERIAL-Mutex";

// Processes map this layout in common, so the fields must keep their order and sizes: the text at
// offset 0, `entries` at 512.
struct SArea {
    char serial[CDefaultSerialArea::SIZE];
    uint32_t entries;
    uint32_t reserved;
    SProcessShare users[CDefaultSerialArea::MAX_USERS];
};

// Stores the text, NUL-terminated and cut to the area, into the mapped area.
void Store(SArea& area, const std::string& text) {
    std::memset(area.serial, 0, sizeof area.serial);
    // Copies at most 511 bytes, so the last zero of the memset still ends a longer text.
    std::memcpy(area.serial, text.data(), std::min(text.size(), CDefaultSerialArea::SIZE - 1));
}

}  // namespace

CDefaultSerialArea::CDefaultSerialArea()
    : m_memory(MEMORY_NAME, sizeof(SArea), ESharedBy::User), m_mutex(MUTEX_NAME, ESharedBy::User) {}

bool CDefaultSerialArea::Open() {
    // Set before anything can fail, so Read neither retries a failed Open nor joins again after
    // Leave.
    m_tried = true;
    if (CNamedSharedMemory::Failed(m_memory.Open())) return false;
    if (!m_mutex.Wait(CNamedMutex::NO_LIMIT)) {
        m_memory.Close();
        return false;
    }
    // Its last user may have removed it meanwhile: ours is the one named now.
    auto* area = m_memory.Refresh() ? reinterpret_cast<SArea*>(m_memory.Map()) : nullptr;
    SProcessShare* self = nullptr;
    if (area) {
        PruneShares(area->users, area->entries, MAX_USERS);
        self = OwnShare(area->users, area->entries, MAX_USERS, true);
    }
    if (self) {
        self->count = 1;
        Store(*area, "");
    }
    m_memory.Unmap();
    m_mutex.Release();
    // Without an entry in the table this process is no user, so IsOpen() must not say that it is.
    if (!self) m_memory.Close();
    return self != nullptr;
}

std::string CDefaultSerialArea::Read() {
    if (!m_memory.IsOpen() && (m_tried || !Open())) return {};
    if (!m_mutex.Wait(CNamedMutex::NO_LIMIT)) return {};
    const auto* area = reinterpret_cast<const SArea*>(m_memory.Map());
    std::string serial;
    // Bounded, as another process fills the text and might leave no terminator.
    if (area) serial.assign(area->serial, strnlen(area->serial, SIZE - 1));
    m_memory.Unmap();
    m_mutex.Release();
    return serial;
}

void CDefaultSerialArea::Leave() {
    if (!m_memory.IsOpen()) return;
    if (m_mutex.Wait(CNamedMutex::NO_LIMIT)) {
        bool unused = false;
        // If the name now stands for newer memory, that one belongs to others and must not be
        // removed here.
        if (m_memory.IsCurrent()) {
            if (auto* area = reinterpret_cast<SArea*>(m_memory.Map())) {
                if (SProcessShare* self = OwnShare(area->users, area->entries, MAX_USERS, false)) self->count = 0;
                unused = PruneShares(area->users, area->entries, MAX_USERS) == 0;
            }
            m_memory.Unmap();
            if (unused) m_memory.Remove();
        }
        m_mutex.Release(unused);
    }
    m_memory.Close();
}

bool CDefaultSerialArea::Write(const std::string& serial) {
    // Opens objects of its own and takes no entry in the table, so a writer is not counted as a
    // user.
    CNamedSharedMemory memory(MEMORY_NAME, sizeof(SArea), ESharedBy::User);
    CNamedMutex mutex(MUTEX_NAME, ESharedBy::User);
    if (CNamedSharedMemory::Failed(memory.Open()) || !mutex.Wait(CNamedMutex::NO_LIMIT)) return false;
    auto* area = memory.Refresh() ? reinterpret_cast<SArea*>(memory.Map()) : nullptr;
    if (area) Store(*area, serial);
    memory.Unmap();
    mutex.Release();
    return area != nullptr;
}

}  // namespace droidpipe
