/*
 * Hands jobs to threads through a one-job slot in each worker rather than through a queue.
 * Dispatch fills the slot of an idle worker and wakes it; Run empties the slot, runs the job with
 * the mutex released and then reports itself idle through m_idleChanged. One mutex guards the
 * worker list and the workers' flags, and Stop takes the list away under it before it joins the
 * threads.
 */
#include "omniburn/core/runner/WorkerPool.h"

#include <algorithm>
#include <system_error>

bool WorkerPool::Create(int count) {
    Stop();
    if (count < 1 || count > MAX_WORKERS) return false;
    std::unique_lock lock(m_mutex);
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        try {
            worker->thread = std::thread([this, w = worker.get()] { Run(*w); });
        } catch (const std::system_error&) {
            // Stop locks the same non-recursive mutex, so still holding it here would deadlock.
            lock.unlock();
            Stop();
            return false;
        }
        m_workers.push_back(std::move(worker));
    }
    return true;
}

void WorkerPool::Run(Worker& worker) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        worker.wake.wait(lock, [&] { return worker.work || worker.quit; });
        if (!worker.work) return;  // quit; a job handed over before the quit still runs
        Job job = std::move(worker.job);
        worker.job = nullptr;
        worker.work = false;
        lock.unlock();
        job();
        // Destroys whatever the job captured before the worker counts as idle, and outside the
        // lock.
        job = nullptr;
        lock.lock();
        worker.idle = true;
        m_idleChanged.notify_all();
    }
}

int WorkerPool::Dispatch(Job job) {
    std::unique_lock lock(m_mutex);
    if (m_workers.empty()) return -1;
    Worker* idle = nullptr;
    m_idleChanged.wait(lock, [&] {
        for (auto& w : m_workers)
            if (w->idle && !w->quit) { idle = w.get(); return true; }
        // An emptied pool also ends the wait, so Stop releases blocked callers, which then get -1.
        return m_workers.empty();
    });
    if (!idle) return -1;
    // Cleared here and not in Run, so that no second caller picks this worker before its thread
    // wakes.
    idle->idle = false;
    idle->job = std::move(job);
    idle->work = true;
    idle->wake.notify_one();
    return 0;
}

bool WorkerPool::IsIdle() const {
    std::lock_guard lock(m_mutex);
    return std::all_of(m_workers.begin(), m_workers.end(), [](const auto& w) { return w->idle; });
}

void WorkerPool::WaitUntilIdle() const {
    std::unique_lock lock(m_mutex);
    m_idleChanged.wait(lock, [&] {
        return std::all_of(m_workers.begin(), m_workers.end(), [](const auto& w) { return w->idle; });
    });
}

bool WorkerPool::WaitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_idleChanged.wait_for(lock, timeout, [&] {
        return std::all_of(m_workers.begin(), m_workers.end(), [](const auto& w) { return w->idle; });
    });
}

void WorkerPool::Stop() {
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(m_mutex);
        for (auto& w : m_workers) {
            w->quit = true;
            w->wake.notify_one();
        }
        workers.swap(m_workers);
        m_idleChanged.notify_all();
    }
    // Joined without the mutex, which a finishing worker needs in Run; `workers` keeps each Worker
    // alive until its thread has ended.
    for (auto& w : workers)
        if (w->thread.joinable()) w->thread.join();
}

int WorkerPool::WorkerCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_workers.size());
}
