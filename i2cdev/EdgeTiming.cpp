/*
 * Waits for deadlines by sleeping first and polling the clock at the end, and tunes the thread for
 * it. CEdgeTiming saves and changes settings of the calling thread, so it must be destroyed on the
 * thread that created it.
 */
#include "i2cdev/EdgeTiming.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>

#include "shared/common/MonotonicSleep.h"

namespace i2cdev {

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t WaitUntil(int64_t deadline) {
    int64_t now = MonotonicNs();
    // A deadline 200 µs away is slept towards for 120 µs and polled for the last 80; one 50 µs
    // away is only polled, and a past one returns at once.
    if (deadline - now > CEdgeTiming::SPIN_NS) {
        KVSleepUntil(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline - CEdgeTiming::SPIN_NS)));
        now = MonotonicNs();
    }
    while (now < deadline) now = MonotonicNs();
    return now;
}

CEdgeTiming::CEdgeTiming() {
    m_slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &m_policy, &param) == 0) {
        m_priority = param.sched_priority;
        // A thread that is already real-time keeps its own policy and priority, and the destructor
        // leaves it alone by the same test.
        if (m_policy != SCHED_FIFO && m_policy != SCHED_RR) {
            sched_param realtime{};
            realtime.sched_priority = std::min(REALTIME_PRIORITY, sched_get_priority_max(SCHED_FIFO));
            m_realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) == 0;
        } else {
            m_realtime = true;
        }
    }
}

CEdgeTiming::~CEdgeTiming() {
    if (m_realtime && m_policy != SCHED_FIFO && m_policy != SCHED_RR) {
        sched_param param{};
        param.sched_priority = m_priority;
        pthread_setschedparam(pthread_self(), m_policy, &param);
    }
    // prctl answers -1 on failure, which must not be set as a slack.
    if (m_slack > 0) prctl(PR_SET_TIMERSLACK, m_slack, 0, 0, 0);
}

}  // namespace i2cdev
