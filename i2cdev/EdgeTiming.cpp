#include "i2cdev/EdgeTiming.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace i2cdev {

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int64_t WaitUntil(int64_t deadline) {
    int64_t now = MonotonicNs();
    if (deadline - now > CEdgeTiming::SPIN_NS) {
        const int64_t wake = deadline - CEdgeTiming::SPIN_NS;
        const timespec at{static_cast<time_t>(wake / 1000000000LL), static_cast<long>(wake % 1000000000LL)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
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
    if (m_slack > 0) prctl(PR_SET_TIMERSLACK, m_slack, 0, 0, 0);
}

}  // namespace i2cdev
