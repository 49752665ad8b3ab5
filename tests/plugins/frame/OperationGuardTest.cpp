/*
 * Checks who gets the guard when operations and pages compete for it. Operations wait in Acquire,
 * while a page only tries, and skips its turn if another thread holds the guard or a spanning
 * operation is under way.
 */
#include "plugins/frame/OperationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(OperationGuard, PageSkipsWhileAnotherThreadOperates) {
    CKVOperationGuard guard;
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread worker([&] {
        auto lock = guard.Acquire();
        holding = true;
        while (!release) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    // The worker keeps its lock until release is set, so this try meets a held guard.
    EXPECT_FALSE(guard.TryAcquireForPage().owns_lock());
    release = true;
    worker.join();
    EXPECT_TRUE(guard.TryAcquireForPage().owns_lock());
}

TEST(OperationGuard, PageSkipsBetweenTheCallsOfASpanningOperation) {
    CKVOperationGuard guard;
    guard.SetSpanning(true);
    EXPECT_FALSE(guard.TryAcquireForPage().owns_lock());
    // The operation's own calls still get the guard.
    EXPECT_TRUE(guard.Acquire().owns_lock());
    guard.SetSpanning(false);
    EXPECT_TRUE(guard.TryAcquireForPage().owns_lock());
}

TEST(OperationGuard, APageHoldingTheGuardMayRunOperations) {
    CKVOperationGuard guard;
    auto page = guard.TryAcquireForPage();
    ASSERT_TRUE(page.owns_lock());
    EXPECT_TRUE(guard.Acquire().owns_lock());  // same thread: no deadlock
    // Meanwhile an operation on another thread waits for the page.
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        auto lock = guard.Acquire();
        ran = true;
    });
    // Gives the worker time to reach Acquire. A slow start cannot fail the test, since ran stays
    // false until the page unlocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran);
    page.unlock();
    worker.join();
    EXPECT_TRUE(ran);
}

}  // namespace
