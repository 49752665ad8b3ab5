#pragma once
// What the operator is told about the chip operation of the moment: which
// one runs and for how long, then how it ended and how long it took. The
// host keeps it; the window and the command-line tool render it.

#include <chrono>
#include <cstdint>
#include <string>

enum class JobPhase {
    Idle,       // no operation yet
    Running,
    Passed,
    Failed,
    Cancelled,  // the operator cancelled before anything reached the chip (Dump's chooser)
};

struct JobState {
    JobPhase phase = JobPhase::Idle;
    std::wstring operation;  // "Program", as its button says
    std::wstring result;     // a finished operation's status line ("Program failed (KV_BB_TIMEOUT)")
    std::chrono::milliseconds elapsed{0};  // so far while running, else the whole operation

    bool Finished() const { return phase == JobPhase::Passed || phase == JobPhase::Failed; }
    bool operator==(const JobState&) const = default;
};

// Whole seconds as "0:07", "12:34" or "1:02:03".
std::wstring KVElapsedText(std::chrono::milliseconds elapsed);
// "Program… 0:12"
std::wstring KVRunningText(const JobState& job);
// "PASS", "FAIL", "CANCELLED"; empty while idle or running.
std::wstring KVVerdictText(JobPhase phase);
// One line for a finished operation: "PASS  Program  0:27  Program successfully",
// "FAIL  Verify  0:03  Verify failed (KV_MP_VERIFY_FAILED)"; a running one as KVRunningText.
std::wstring KVJobLine(const JobState& job);

// Milliseconds on the monotonic clock, the operations' clock.
int64_t KVSteadyMs();
