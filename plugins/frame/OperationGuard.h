#pragma once
// Keeps a plug-in's chip operations from interleaving their transfers: the
// host's operations (worker or GUI thread) take the guard and wait for it;
// a page refresh only tries it and skips its chip values when an operation
// holds it, or when an operation that spans several calls (a file walked
// block by block) is under way. The guard is recursive, so a refresh that
// holds it may call the plug-in's own operations.

#include <atomic>
#include <mutex>

class CKVOperationGuard {
public:
    using Lock = std::unique_lock<std::recursive_mutex>;

    // Waits until no other thread runs an operation.
    [[nodiscard]] Lock Acquire() { return Lock(m_mutex); }
    // Held only when nobody else holds the guard and no spanning operation
    // is under way; test owns_lock().
    [[nodiscard]] Lock TryAcquireForPage() {
        Lock lock(m_mutex, std::try_to_lock);
        if (lock.owns_lock() && m_spanning) lock.unlock();
        return lock;
    }
    // Marks the start and the end of an operation made of several calls.
    void SetSpanning(bool spanning) { m_spanning = spanning; }

private:
    std::recursive_mutex m_mutex;
    std::atomic<bool> m_spanning{false};
};
