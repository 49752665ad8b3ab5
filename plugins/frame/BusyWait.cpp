/*
 * Spins on the steady clock, which changes to the system time do not affect; zero milliseconds
 * skips the loop.
 */
#include "plugins/frame/BusyWait.h"

#include <chrono>
#include <thread>

void KVWaitMilliseconds(unsigned milliseconds, KVAfterWait after) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto wanted = std::chrono::milliseconds(milliseconds);
    while (Clock::now() - start < wanted) {
    }
    if (after == KVAfterWait::Yield) std::this_thread::yield();
}
