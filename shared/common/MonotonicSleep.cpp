#include "shared/common/MonotonicSleep.h"

#include <time.h>

#include <cerrno>

// libstdc++'s steady_clock is CLOCK_MONOTONIC, so its time points are the
// absolute times clock_nanosleep takes.
static_assert(std::chrono::steady_clock::is_steady);

void KVSleepUntil(std::chrono::steady_clock::time_point deadline) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    if (since <= 0) return;
    timespec at{};
    at.tv_sec = static_cast<time_t>(since / 1000000000);
    at.tv_nsec = static_cast<long>(since % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}
