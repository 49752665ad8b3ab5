#pragma once
// The result pane under the operation buttons, across the page, to be read
// from two metres: while a chip operation runs, which one and for how long;
// once it has ended, PASS or FAIL in letters at least three times the
// height of the body text, on green or red with its icon, then the
// operation and the duration, and across the pane the reason: the status
// line and plain words, on two lines at most. It
// says "Ready" while no result stands (before the first operation, and
// after the image, the product, the board or the connection changed).

#include <QFrame>
#include <QString>

#include "omniburn/core/status/JobState.h"

class QLabel;

// `text` laid out in `width` on at most `lines` lines (joined by '\n'), the
// last one cut with an ellipsis where the text does not fit.
QString KVFitLines(const QString& text, const QFont& font, int width, int lines);

class CKVJobResultArea : public QFrame {
public:
    explicit CKVJobResultArea(QWidget* parent = nullptr);

    // A running operation, or how it ended; the reason is its status line
    // until ShowReason gives more.
    void Show(const JobState& job);
    // The finished operation's reason: its status line and plain words.
    void ShowReason(const QString& reason);
    // The finished operation's chip serial ("Serial SN000123"); none when empty.
    void ShowSerial(const QString& serial);
    // No result stands: neutral, "Ready".
    void ShowReady();

    const JobState& Job() const { return m_job; }
    bool IsReady() const { return m_job.phase == JobPhase::Idle; }

    QLabel* Verdict() const { return m_verdict; }      // "PASS", "FAIL", "CANCELLED", "Ready", or "Program…"
    QWidget* Icon() const { return m_icon; }            // the tick or cross beside PASS and FAIL
    QLabel* Operation() const { return m_operation; }  // "Program"
    QLabel* Duration() const { return m_duration; }    // "0:27"
    QLabel* Serial() const { return m_serial; }        // "Serial SN000123", or empty
    // The whole reason line; its label shows as much of it as fits, and the
    // whole in its tooltip.
    const QString& Reason() const { return m_reason; }
    QLabel* ReasonLabel() const { return m_reasonLabel; }

    // The pane's background: green for PASS, red for FAIL, the window's
    // own colour otherwise.
    QColor VerdictColour() const;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SizeVerdict();
    void ShowReasonText();
    void Paint(const QColor& background, const QColor& text);

    JobState m_job;
    QString m_reason;
    QWidget* m_icon;
    QLabel* m_verdict;
    QLabel* m_operation;
    QLabel* m_reasonLabel;
    QLabel* m_duration;
    QLabel* m_serial;
};
