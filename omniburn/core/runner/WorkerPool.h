#pragma once
// A small pool of worker threads that run one job at a time each. The host
// uses one worker, so the chip operations run in order while the front end
// stays responsive.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    static constexpr int MAX_WORKERS = 20;
    using Job = std::function<void()>;

    WorkerPool() = default;
    ~WorkerPool() { Stop(); }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts `count` workers (1..MAX_WORKERS). False when the count is out
    // of range or a thread cannot be started; the pool is then empty.
    bool Create(int count);

    // Waits until a worker is idle and hands it the job. 0, or -1 when the
    // pool has no workers. Never call it from a thread that a running job
    // waits for: it would wait forever.
    int Dispatch(Job job);

    // True when every worker is idle (also for an empty pool).
    bool IsIdle() const;
    // Returns once every worker is idle.
    void WaitUntilIdle() const;
    // The same, for at most `timeout`; whether every worker is idle.
    bool WaitUntilIdle(std::chrono::milliseconds timeout) const;

    // Lets every worker finish its job, ends the threads and empties the pool.
    void Stop();

    int WorkerCount() const;

private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        Job job;
        bool work = false;
        bool quit = false;
        bool idle = true;
    };

    void Run(Worker& worker);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idleChanged;
    std::vector<std::unique_ptr<Worker>> m_workers;
};
