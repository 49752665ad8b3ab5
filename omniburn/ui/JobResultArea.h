#pragma once
// The space under the operation buttons that says how the chip operation
// of the moment goes: while it runs, which one and for how long; once it
// has ended, PASS or FAIL in colour with the operation, its status line and
// its duration. Further facts about the results (counters of a production
// run) go into Extras(), at the right of the area.

#include <QFrame>

#include "omniburn/core/status/JobState.h"

class QHBoxLayout;
class QLabel;

class CKVJobResultArea : public QFrame {
public:
    explicit CKVJobResultArea(QWidget* parent = nullptr);

    void Show(const JobState& job);
    const JobState& Job() const { return m_job; }

    QLabel* Verdict() const { return m_verdict; }    // "PASS", "FAIL", "CANCELLED", or the running operation
    QLabel* Detail() const { return m_detail; }      // the status line of the operation
    QLabel* Duration() const { return m_duration; }  // "0:27"
    QHBoxLayout* Extras() const { return m_extras; }

    // The verdict's background: green for PASS, red for FAIL, the window's
    // own colour otherwise.
    QColor VerdictColour() const;

private:
    JobState m_job;
    QLabel* m_verdict;
    QLabel* m_detail;
    QLabel* m_duration;
    QHBoxLayout* m_extras;
};
