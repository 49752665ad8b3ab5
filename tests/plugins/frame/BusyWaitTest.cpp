/*
 * Checks that a busy wait lasts at least the milliseconds asked for, zero included, with either of
 * the two ways of ending it.
 */
#include "plugins/frame/BusyWait.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(BusyWait, NeverReturnsEarly) {
    using Clock = std::chrono::steady_clock;
    for (unsigned ms : {0u, 1u, 3u, 10u}) {
        for (KVAfterWait after : {KVAfterWait::Return, KVAfterWait::Yield}) {
            const auto start = Clock::now();
            KVWaitMilliseconds(ms, after);
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms;
        }
    }
}

}  // namespace
