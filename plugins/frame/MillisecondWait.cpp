/*
 * Turns a relative wait into a deadline on the steady clock and sleeps to it.
 */
#include "plugins/frame/MillisecondWait.h"

#include <chrono>

#include "shared/common/MonotonicSleep.h"

void KVWaitMilliseconds(unsigned milliseconds) {
    KVSleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}
