#pragma once
// Millisecond waits that chip timing can rely on: the thread spins on the
// steady clock instead of sleeping, so the wait is never cut short or
// stretched by the scheduler's sleep granularity.

enum class KVAfterWait { Return, Yield };

// Spins until `milliseconds` have passed on the steady clock; with Yield the
// thread then gives up the rest of its time slice.
void KVWaitMilliseconds(unsigned milliseconds, KVAfterWait after = KVAfterWait::Yield);
