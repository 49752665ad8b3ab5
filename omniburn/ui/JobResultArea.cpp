#include "omniburn/ui/JobResultArea.h"

#include <QHBoxLayout>
#include <QLabel>

#include "omniburn/ui/QtText.h"

namespace {

const QColor kPassColour(0x1E, 0x8E, 0x3E);
const QColor kFailColour(0xC6, 0x28, 0x28);

}  // namespace

CKVJobResultArea::CKVJobResultArea(QWidget* parent)
    : QFrame(parent), m_verdict(new QLabel(this)), m_detail(new QLabel(this)), m_duration(new QLabel(this)),
      m_extras(new QHBoxLayout) {
    setObjectName(QStringLiteral("jobResult"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    QFont big = m_verdict->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_verdict->setFont(big);
    m_verdict->setAlignment(Qt::AlignCenter);
    m_verdict->setAutoFillBackground(true);
    m_verdict->setMargin(4);
    for (QLabel* label : {m_verdict, m_detail, m_duration}) label->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(m_verdict);
    row->addWidget(m_detail, 1);
    row->addWidget(m_duration);
    row->addLayout(m_extras);
    // The height a result takes, also while there is none: the buttons above never move.
    setMinimumHeight(m_verdict->sizeHint().height() + 12);
    Show(JobState{});
}

QColor CKVJobResultArea::VerdictColour() const { return m_verdict->palette().color(QPalette::Window); }

void CKVJobResultArea::Show(const JobState& job) {
    m_job = job;
    QPalette verdict = palette();
    QPalette detail = palette();
    switch (job.phase) {
    case JobPhase::Idle:
        m_verdict->setText(QString());
        m_detail->setText(QStringLiteral("No chip operation yet"));
        m_duration->setText(QString());
        break;
    case JobPhase::Running:
        m_verdict->setText(KVQt(job.operation) + QStringLiteral("\u2026"));
        m_detail->setText(QString());
        m_duration->setText(KVQt(KVElapsedText(job.elapsed)));
        break;
    case JobPhase::Passed:
    case JobPhase::Failed:
    case JobPhase::Cancelled: {
        const bool passed = job.phase == JobPhase::Passed, failed = job.phase == JobPhase::Failed;
        if (passed || failed) {
            verdict.setColor(QPalette::Window, passed ? kPassColour : kFailColour);
            verdict.setColor(QPalette::WindowText, Qt::white);
        }
        if (failed) detail.setColor(QPalette::WindowText, kFailColour);
        m_verdict->setText(KVQt(KVVerdictText(job.phase)));
        m_detail->setText(KVQt(job.operation) +
                          (job.result.empty() ? QString() : QStringLiteral(": ") + KVQt(job.result)));
        m_duration->setText(job.phase == JobPhase::Cancelled ? QString() : KVQt(KVElapsedText(job.elapsed)));
        break;
    }
    }
    m_verdict->setPalette(verdict);
    m_verdict->setVisible(!m_verdict->text().isEmpty());
    m_detail->setPalette(detail);
}
