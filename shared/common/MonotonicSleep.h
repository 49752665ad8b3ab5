#pragma once
// Sleeping to a deadline on the monotonic clock (std::chrono::steady_clock):
// the thread gives up the processor until then, and a signal that wakes it
// early only puts it back to sleep, so that a chain of waits measured from
// one start neither drifts nor comes short.

#include <chrono>

// Returns once steady_clock has reached `deadline` (at once when it has).
void KVSleepUntil(std::chrono::steady_clock::time_point deadline);
