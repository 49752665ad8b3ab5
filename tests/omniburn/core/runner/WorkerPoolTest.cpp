/*
 * Checks a pool that hands jobs to a fixed number of worker threads. Create starts the workers,
 * Dispatch gives a job to a free one and blocks while there is none, WaitUntilIdle waits for the
 * jobs handed over, and Stop ends the workers after their running jobs. The tests hold jobs back
 * with promises, so that the pool's state is known when it is asked.
 */
#include "omniburn/core/runner/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, CreatesBetweenOneAndTwentyWorkers) {
    // Zero, a negative count and one above the maximum: a refused Create must leave the pool
    // empty, not with some smaller number of workers.
    for (int count : {0, -1, WorkerPool::MAX_WORKERS + 1}) {
        WorkerPool pool;
        EXPECT_FALSE(pool.Create(count)) << count;
        EXPECT_EQ(pool.WorkerCount(), 0);
        EXPECT_EQ(pool.Dispatch([] {}), -1) << "an empty pool takes no job";
    }
    for (int count : {1, WorkerPool::MAX_WORKERS}) {
        WorkerPool pool;
        EXPECT_TRUE(pool.Create(count));
        EXPECT_EQ(pool.WorkerCount(), count);
        EXPECT_TRUE(pool.IsIdle());
    }
}

TEST(WorkerPool, RunsJobsOnItsWorkerOneAfterAnother) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(1));
    // Neither vector has a lock. That holds because a single worker fills them and the test reads
    // them only after WaitUntilIdle.
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pool.Dispatch([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        }), 0);
    pool.WaitUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (auto id : threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, threads.front()) << "one worker runs every job";
    }
}

TEST(WorkerPool, IsBusyWhileAJobRunsAndDispatchWaitsForIt) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(1));
    std::promise<void> release;
    // Jobs get copies of the shared future, as a promise itself cannot be copied.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> secondRan{false};
    ASSERT_EQ(pool.Dispatch([released] { released.wait(); }), 0);
    EXPECT_FALSE(pool.IsIdle());
    // Dispatch is expected to block, so it runs on a thread of its own; this thread has to stay
    // free to release the first job.
    auto second = std::async(std::launch::async, [&] { return pool.Dispatch([&] { secondRan = true; }); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "the only worker is busy, so the second job waits to be handed over";
    release.set_value();
    EXPECT_EQ(second.get(), 0);
    pool.WaitUntilIdle();
    EXPECT_TRUE(secondRan);
    EXPECT_TRUE(pool.IsIdle());
}

TEST(WorkerPool, RunsJobsSideBySideOnSeveralWorkers) {
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(3));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    // Each job reports its start and then waits for the release. The loop below ends only if all
    // three run at the same time; a pool that ran them in turn would never get past it.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(pool.Dispatch([&, released] { ++started; released.wait(); }), 0);
    while (started < 3) std::this_thread::yield();
    EXPECT_FALSE(pool.IsIdle());
    release.set_value();
    pool.WaitUntilIdle();
    EXPECT_TRUE(pool.IsIdle());
}

TEST(WorkerPool, StopLetsTheRunningJobFinish) {
    std::atomic<bool> finished{false};
    WorkerPool pool;
    ASSERT_TRUE(pool.Create(1));
    std::promise<void> started;
    ASSERT_EQ(pool.Dispatch([&] {
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        finished = true;
    }), 0);
    // Stop must meet a job that is already running, so the test waits for its start. The job then
    // sleeps 20 ms before setting finished, which is true below only if Stop waited for it.
    started.get_future().wait();
    pool.Stop();
    EXPECT_TRUE(finished);
    EXPECT_EQ(pool.WorkerCount(), 0);
    EXPECT_EQ(pool.Dispatch([] {}), -1);
    EXPECT_TRUE(pool.Create(1)) << "a stopped pool can be created again";
}

}  // namespace
