/*
 * Passes status lines, boxes, the chip ID and the job's state on to the view, and keeps the last
 * chip ID and job. The job and its start time are shared between threads and are touched only
 * under the mutex, which is released before the view is called. A job runs from BeginJob to
 * EndJob, and Job() gives a copy of it at any moment.
 */
#include "omniburn/core/status/StatusModel.h"

#include "omniburn/core/ProgrammingView.h"

void StatusModel::Report(const OperatorStatus& status) {
    m_view.ShowStatus(status.text, status.colour);
    ShowAfterStatus(status);
}

void StatusModel::ShowAfterStatus(const OperatorStatus& status) {
    if (!status.explanation.empty()) {
        if (status.icon == MessageIcon::Error)
            m_view.ShowFailure(status.operation, status.heading.empty() ? status.text : status.heading,
                               status.explanation);
        else
            m_view.ShowMessage(status.explanation, status.icon);
    }
    // Runs even when there was no box to show.
    if (status.then) status.then();
}

void StatusModel::ShowChipId(const std::wstring& id) {
    m_chipId = id;
    m_view.ShowChipId(id);
}

void StatusModel::BeginJob(const std::wstring& operation) {
    {
        std::lock_guard lock(m_mutex);
        m_steadyStart = KVSteadyMs();
        m_job = JobState{JobPhase::Running, operation, L"", {}};
    }
    // The lock must be released by here: Job() takes the same mutex, which is not recursive.
    m_view.ShowJob(Job());
}

int64_t StatusModel::ElapsedMs() const {
    std::lock_guard lock(m_mutex);
    return KVSteadyMs() - m_steadyStart;
}

void StatusModel::EndJob(JobPhase phase, const OperatorStatus* status, int64_t durationMs, bool workerJob,
                         bool barMoved) {
    {
        std::lock_guard lock(m_mutex);
        m_job.phase = phase;
        // Without a status the result is cleared, so no earlier text stays with the job.
        m_job.result = status ? status->text : std::wstring();
        m_job.elapsed = std::chrono::milliseconds(durationMs);
    }
    if (status) m_view.ShowStatus(status->text, status->colour);
    // A full bar says the job is done; a bar nothing ever moved goes back to empty.
    if (workerJob && phase == JobPhase::Passed)
        m_view.SetProgress(100);
    else if (workerJob && !barMoved)
        m_view.SetProgress(0);
    // A worker job that did not pass but whose bar had moved still shows how far it got.
    m_view.ShowJob(Job());
}

JobState StatusModel::Job() const {
    std::lock_guard lock(m_mutex);
    JobState job = m_job;
    // Only a running job is timed by the clock; an ended one keeps the duration EndJob was given.
    if (job.phase == JobPhase::Running) job.elapsed = std::chrono::milliseconds(KVSteadyMs() - m_steadyStart);
    return job;
}
