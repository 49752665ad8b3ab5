/*
 * Derives the count by testing which of a device's numbered lock names are taken, so no number is
 * stored. Join and Leave hold the device's mutex while they change their slot, look at the others
 * and run the caller's action, so that joins and leaves of one device do not interleave.
 */
#include "droidpipe/ConnectionCount.h"

namespace droidpipe {

namespace {

std::wstring BaseName(const std::wstring& identity) { return L"Droidpipe-" + identity; }

std::wstring SlotName(const std::wstring& identity, unsigned slot) {
    return BaseName(identity) + L"-Connection-" + std::to_wstring(slot);
}

}  // namespace

CConnectionCount::CConnectionCount(const std::wstring& identity)
    : m_identity(identity), m_mutex(BaseName(identity) + L"-Mutex") {}

int CConnectionCount::Join(const std::function<int()>& first, const std::function<void(const std::wstring&)>& logError) {
    if (IsOpen()) return 1;
    if (!m_mutex.Wait(JOIN_WAIT_MS)) {
        logError(L" Map shared memory Failed");
        return 0;
    }
    // Must be read before a slot is taken, or our own would count and `first` would not run.
    const bool existed = Peek(m_identity) > 0;
    for (unsigned k = 0; k < MAX_CONNECTIONS && !m_slot; ++k) {
        auto slot = std::make_unique<CAbstractLock>(SlotName(m_identity, k));
        if (slot->TryAcquire() == CAbstractLock::Try::Held) m_slot = std::move(slot);
    }
    int result = 1;
    if (!m_slot) {
        logError(L" Create shared memory failed (" + std::to_wstring(MAX_CONNECTIONS) + L" connections of the device at once)");
        result = 0;
    } else if (!existed && first() != 0) {
        // Given up while the mutex is still held, so the next joiner finds no connection and runs
        // `first` again.
        m_slot.reset();
        result = 0;
    }
    m_mutex.Release();
    return result;
}

void CConnectionCount::Leave(const std::function<void()>& last) {
    if (!IsOpen()) return;
    if (!m_mutex.Wait(JOIN_WAIT_MS)) {
        m_slot.reset();
        return;
    }
    // Our slot goes before the count, which could otherwise not reach zero.
    m_slot.reset();
    if (Peek(m_identity) == 0) last();
    m_mutex.Release();
}

void CConnectionCount::Close() {
    m_slot.reset();
    m_mutex.Release();
}

int CConnectionCount::Peek(const std::wstring& identity) {
    int live = 0;
    for (unsigned k = 0; k < MAX_CONNECTIONS; ++k)
        if (CAbstractLock(SlotName(identity, k)).IsTaken()) ++live;
    return live;
}

}  // namespace droidpipe
