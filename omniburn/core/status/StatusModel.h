#pragma once
// What the operator is told, kept in one place: the chip operation of the
// moment (which one, since when, how it ended), the chip ID on show, and
// the order in which an ending reaches the view: the status line, then the
// job's end, then the box and what follows it.
//
// Everything but Job() is called on the thread that runs the command (the
// front end's, or the worker for a worker job); Job() is safe from any
// thread, so that a front end's clock can show a running job's time.

#include <cstdint>
#include <mutex>
#include <string>

#include "omniburn/core/status/JobState.h"
#include "omniburn/core/status/OperatorStatus.h"

class IProgrammingView;

class StatusModel {
public:
    explicit StatusModel(IProgrammingView& view) : m_view(view) {}

    // The status line first, then the box and what follows it.
    void Report(const OperatorStatus& status);
    // The box (a failure's with its status line and operation, else a plain
    // message), then what follows it; for a status line already shown.
    void ShowAfterStatus(const OperatorStatus& status);

    // The ID edit; empty clears it.
    void ShowChipId(const std::wstring& id);
    const std::wstring& ChipId() const { return m_chipId; }

    // A chip operation begins: it runs from now, and the view is told.
    void BeginJob(const std::wstring& operation);
    // Milliseconds since the last BeginJob.
    int64_t ElapsedMs() const;
    // Ends the job, then shows its status line (if any) and the job: the
    // line never finds the job still running, whose clock would replace it.
    // A worker job also ends its bar: full when it passed, empty when
    // nothing ever moved it (`barMoved` false).
    void EndJob(JobPhase phase, const OperatorStatus* status, int64_t durationMs, bool workerJob, bool barMoved);
    // The operation running now, with its time so far, or the last one.
    JobState Job() const;

private:
    IProgrammingView& m_view;
    std::wstring m_chipId;
    mutable std::mutex m_mutex;
    JobState m_job;
    int64_t m_steadyStart = 0;
};
