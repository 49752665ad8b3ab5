/*
 * Checks that the wait lasts at least the time asked for and leaves the processor free meanwhile.
 */
#include "plugins/frame/MillisecondWait.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(MillisecondWait, NeverReturnsEarly) {
    for (unsigned ms : {0u, 1u, 3u, 10u}) {
        const auto start = Clock::now();
        KVWaitMilliseconds(ms);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms;
    }
}

// Elapsed time cannot tell sleeping from spinning, so the thread's CPU time is compared: spinning
// 300 ms on a free core would far exceed 100.
TEST(MillisecondWait, SleepsInsteadOfSpinning) {
    const auto cpu = ThreadCpuTime();
    KVWaitMilliseconds(300);
    EXPECT_LT(ThreadCpuTime() - cpu, std::chrono::milliseconds(100));
}

}  // namespace
