#pragma once
// The bar of a worker job: the counters a plug-in's fraction is mapped
// through (total, done and the weight of the step now running), as the
// block walks of Program, Verify and Read set them, and whether anything
// has moved the bar in this job. Written by the job, read from any thread.

#include <atomic>
#include <cstdint>

// The counters SetProgress maps a plug-in's fraction through.
struct ProgressCounters {
    uint64_t total = 1;
    uint64_t done = 0;
    uint64_t weight = 1;
};

class JobProgress {
public:
    void Set(uint64_t total, uint64_t done, uint64_t weight);
    void SetTotal(uint64_t total) { m_total = total; }
    // The step that runs next weighs `weight`; a finished one adds its own to done.
    void SetWeight(uint64_t weight) { m_weight = weight; }
    void AddDone(uint64_t amount) { m_done += amount; }
    ProgressCounters Counters() const { return {m_total, m_done, m_weight}; }

    // The bar's percentage for a plug-in's fraction of the running step
    // (clamped to 0..1, NaN as 0), never 100: only the job's end fills the
    // bar. Marks the bar as moved.
    int Percent(double fraction);
    // Whether Percent was asked since the last Forget.
    bool Moved() const { return m_moved; }
    void Forget() { m_moved = false; }

private:
    std::atomic<uint64_t> m_total{1};
    std::atomic<uint64_t> m_done{0};
    std::atomic<uint64_t> m_weight{1};
    std::atomic<bool> m_moved{false};
};
