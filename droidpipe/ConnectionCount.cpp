#include "droidpipe/ConnectionCount.h"

#include <cstring>

#include "droidpipe/ProcessShares.h"

namespace droidpipe {

namespace {

// The shared memory: the total (kept for readers from outside), then one
// entry per process that has the device connected.
struct SCountArea {
    uint32_t total;
    uint32_t entries;
    SProcessShare shares[CConnectionCount::MAX_PROCESSES];
};

std::wstring BaseName(const std::wstring& serial) { return L"Droidpipe-" + serial; }

uint32_t PruneArea(SCountArea& area) {
    area.total = PruneShares(area.shares, area.entries, CConnectionCount::MAX_PROCESSES);
    return area.total;
}

}  // namespace

CConnectionCount::CConnectionCount(const std::wstring& serial)
    : m_memory(BaseName(serial), sizeof(SCountArea)), m_mutex(BaseName(serial) + L"-Mutex") {}

int CConnectionCount::Join(const std::function<int()>& first, const std::function<void(const std::wstring&)>& logError) {
    const CNamedSharedMemory::Opened opened = m_memory.Open();
    if (CNamedSharedMemory::Failed(opened)) {
        logError(opened == CNamedSharedMemory::Opened::CreateFailed ? L" Create shared memory failed"
                                                                     : L" Open shared memory failed");
        return 0;
    }
    if (!m_mutex.Wait(JOIN_WAIT_MS)) {
        logError(L" Map shared memory Failed");
        return 0;
    }
    uint8_t* bytes = m_memory.Refresh() ? m_memory.Map() : nullptr;
    if (!bytes) {
        m_memory.Close();
        logError(L" Map shared memory Failed");
        m_mutex.Release();
        return 0;
    }
    SCountArea& area = *reinterpret_cast<SCountArea*>(bytes);
    const bool existed = PruneArea(area) > 0;
    SProcessShare* own = OwnShare(area.shares, area.entries, MAX_PROCESSES, true);
    int result = 1;
    if (!own) {
        logError(L" Map shared memory Failed");
        result = 0;
    } else if (!existed && first() != 0) {
        result = 0;
    } else {
        ++own->count;
        ++area.total;
    }
    if (result == 0) PruneArea(area);
    const bool unused = area.entries == 0;
    m_memory.Unmap();
    if (unused) m_memory.Remove();
    m_mutex.Release(unused);
    return result;
}

void CConnectionCount::Leave(const std::function<void()>& last) {
    if (!m_memory.IsOpen() || !m_mutex.Wait(CNamedMutex::NO_LIMIT)) return;
    uint8_t* bytes = m_memory.Refresh() ? m_memory.Map() : nullptr;
    if (!bytes) {
        m_mutex.Release();
        return;
    }
    SCountArea& area = *reinterpret_cast<SCountArea*>(bytes);
    const uint32_t before = PruneArea(area);
    SProcessShare* own = OwnShare(area.shares, area.entries, MAX_PROCESSES, false);
    if (own && own->count > 0) {
        --own->count;
        --area.total;
        if (before == 1) last();
    }
    PruneArea(area);
    const bool unused = area.entries == 0;
    m_memory.Unmap();
    if (unused) m_memory.Remove();
    m_mutex.Release(unused);
}

void CConnectionCount::Close() {
    m_memory.Close();
    m_mutex.Release();
}

int CConnectionCount::Peek(const std::wstring& serial) {
    CNamedSharedMemory memory(BaseName(serial), sizeof(SCountArea));
    if (!memory.OpenExisting()) return 0;
    CNamedMutex mutex(BaseName(serial) + L"-Mutex");
    if (!mutex.Wait(JOIN_WAIT_MS)) return -1;
    SCountArea area{};
    // Gone meanwhile: nobody has the device connected, and the lock file
    // this wait made is nobody's either.
    const bool current = memory.IsCurrent();
    uint8_t* bytes = current ? memory.Map() : nullptr;
    if (bytes) std::memcpy(&area, bytes, sizeof area);
    memory.Unmap();
    mutex.Release(!current);
    return static_cast<int>(PruneArea(area));
}

}  // namespace droidpipe
