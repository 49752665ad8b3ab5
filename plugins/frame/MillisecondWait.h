#pragma once
// The millisecond waits of the chip algorithms: the thread sleeps to an
// absolute deadline on the monotonic clock, so that a wait is never cut
// short and costs no processor time while it lasts.

// Returns once `milliseconds` have passed on the steady clock.
void KVWaitMilliseconds(unsigned milliseconds);
