/*
 * Tests KVSleepUntil against the steady clock. One test bounds the wait from below by the deadline
 * and its CPU use from above, one passes deadlines already gone, and one interrupts the wait with
 * signals sent from a second thread.
 */
#include "shared/common/MonotonicSleep.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts only the calling thread's CPU time, so a blocked sleep adds almost nothing and a busy
// loop adds its full length.
std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(MonotonicSleep, SleepsToTheDeadlineWithoutSpinning) {
    const Clock::time_point deadline = Clock::now() + 300ms;
    const auto cpu = ThreadCpuTime();
    KVSleepUntil(deadline);
    EXPECT_GE(Clock::now(), deadline);
    // A wait that spins would use the whole 300 ms.
    EXPECT_LT(ThreadCpuTime() - cpu, 100ms);
}

TEST(MonotonicSleep, ADeadlineThatHasPassedReturnsAtOnce) {
    const Clock::time_point start = Clock::now();
    KVSleepUntil(start - 1s);
    KVSleepUntil(Clock::time_point{});
    EXPECT_LT(Clock::now() - start, 1s);
}

std::atomic<int> g_signals{0};
void CountSignal(int) { ++g_signals; }

TEST(MonotonicSleep, ASignalDoesNotCutTheSleepShort) {
    struct sigaction action{};
    action.sa_handler = CountSignal;  // no SA_RESTART: the sleep sees EINTR
    struct sigaction previous{};
    // Installed before the waker starts, because the default action of SIGUSR1 ends the process.
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    const pthread_t sleeper = pthread_self();
    const Clock::time_point deadline = Clock::now() + 300ms;
    std::thread waker([sleeper] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(50ms);
            // Aimed at the sleeping thread: a signal sent to the whole process could be handled on
            // the waker instead.
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    KVSleepUntil(deadline);
    // Taken before join, whose own wait could hide an early return.
    const Clock::time_point woke = Clock::now();
    waker.join();
    // Restored after join, when no further signal can come.
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GE(g_signals.load(), 1);
    EXPECT_GE(woke, deadline);
}

}  // namespace
