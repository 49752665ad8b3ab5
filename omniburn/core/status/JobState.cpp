/*
 * Words a chip operation's state for display: KVJobLine picks the form by phase and builds it from
 * the verdict, the operation and the elapsed time. KVSteadyMs gives the clock reading such times
 * can be measured with.
 */
#include "omniburn/core/status/JobState.h"

#include <cstdio>

int64_t KVSteadyMs() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so a reading has meaning only as a difference from
    // another.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::wstring KVElapsedText(std::chrono::milliseconds elapsed) {
    // Cuts off part seconds and shows a negative time as 0:00. 3,723,000 ms is 3723 s: 1 hour, 62
    // % 60 = 2 minutes, 3 seconds.
    const long long total = elapsed.count() < 0 ? 0 : elapsed.count() / 1000;
    const long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    wchar_t text[32];
    if (hours > 0)
        std::swprintf(text, 32, L"%lld:%02lld:%02lld", hours, minutes, seconds);
    else
        std::swprintf(text, 32, L"%lld:%02lld", minutes, seconds);
    return text;
}

std::wstring KVRunningText(const JobState& job) { return job.operation + L"\u2026 " + KVElapsedText(job.elapsed); }

std::wstring KVVerdictText(JobPhase phase) {
    switch (phase) {
    case JobPhase::Passed: return L"PASS";
    case JobPhase::Failed: return L"FAIL";
    case JobPhase::Cancelled: return L"CANCELLED";
    case JobPhase::Idle:
    case JobPhase::Running: break;
    }
    return L"";
}

std::wstring KVJobLine(const JobState& job) {
    switch (job.phase) {
    case JobPhase::Idle: return L"";
    case JobPhase::Running: return KVRunningText(job);
    case JobPhase::Cancelled: return KVVerdictText(job.phase) + L"  " + job.operation;
    case JobPhase::Passed:
    case JobPhase::Failed: break;
    }
    std::wstring line = KVVerdictText(job.phase) + L"  " + job.operation + L"  " + KVElapsedText(job.elapsed);
    if (!job.result.empty()) line += L"  " + job.result;
    return line;
}
