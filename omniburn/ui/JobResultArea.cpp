/*
 * Shows the state of the current job as a coloured pane with an icon, a large verdict, the
 * operation, its duration, a serial and a short reason. Show is the centre: it stores the job,
 * repaints the pane, fills the labels and sizes the verdict again. The serial and a replacement
 * reason come through separate calls, which are ignored unless the stored job is finished. The
 * full reason is kept apart from the text on display, so that it can be cut anew whenever its
 * label changes width.
 */
#include "omniburn/ui/JobResultArea.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

#include "omniburn/ui/QtText.h"

namespace {

const QColor kPassColour(0x1E, 0x8E, 0x3E);
const QColor kFailColour(0xC6, 0x28, 0x28);
constexpr int VERDICT_SCALE = 3;  // the verdict's letters against the body text's
constexpr int REASON_LINES = 2;   // the reason's room

// A tick in a ring for PASS, a cross for FAIL, drawn in the text's colour
// at the verdict's height: no theme or icon font needed.
class VerdictIcon : public QWidget {
public:
    using QWidget::QWidget;
    void SetPhase(JobPhase phase) {
        m_phase = phase;
        // Hidden in the other phases, so paintEvent only has to tell a tick from a cross.
        setVisible(phase == JobPhase::Passed || phase == JobPhase::Failed);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(width(), height());
        const qreal pen = std::max<qreal>(2, side / 10);
        // The ring is set in by half the pen's width, so that its stroke is not clipped at the
        // edge. An icon of 60 by 60 gets a pen of 6 and a ring of 54 starting at 3.
        const QRectF ring(pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
        painter.setPen(QPen(palette().color(QPalette::WindowText), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawEllipse(ring);
        const QPointF c = ring.center();
        const qreal r = ring.width() / 2;
        if (m_phase == JobPhase::Passed) {
            QPainterPath tick;
            // The points are fractions of the ring's radius, so the tick keeps its shape at any
            // size.
            tick.moveTo(c.x() - r * 0.45, c.y() + r * 0.02);
            tick.lineTo(c.x() - r * 0.1, c.y() + r * 0.38);
            tick.lineTo(c.x() + r * 0.5, c.y() - r * 0.35);
            painter.drawPath(tick);
        } else {
            const qreal d = r * 0.4;
            painter.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
            painter.drawLine(QPointF(c.x() - d, c.y() + d), QPointF(c.x() + d, c.y() - d));
        }
    }

private:
    JobPhase m_phase = JobPhase::Idle;
};

}  // namespace

CKVJobResultArea::CKVJobResultArea(QWidget* parent)
    : QFrame(parent),
      m_icon(new VerdictIcon(this)),
      m_verdict(new QLabel(this)),
      m_operation(new QLabel(this)),
      m_reasonLabel(new QLabel(this)),
      m_duration(new QLabel(this)),
      m_serial(new QLabel(this)) {
    setObjectName(QStringLiteral("jobResult"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    // Operation names and reasons come from outside this class; as plain text, a "<" in them is
    // shown and not read as markup.
    for (QLabel* label : {m_verdict, m_operation, m_reasonLabel, m_duration, m_serial})
        label->setTextFormat(Qt::PlainText);
    QFont bold = m_operation->font();
    bold.setBold(true);
    m_operation->setFont(bold);
    m_duration->setFont(bold);
    m_serial->setFont(bold);
    m_serial->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Across the pane on two lines at most, cut there; the whole reason is its tooltip.
    m_reasonLabel->setMinimumWidth(0);
    m_reasonLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With its width hint ignored, a long reason cannot widen the pane; the text is cut to the
    // label's width instead.
    m_reasonLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_reasonLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_reasonLabel->installEventFilter(this);
    m_verdict->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    grid->addWidget(m_icon, 0, 0);
    grid->addWidget(m_verdict, 0, 1);
    grid->addWidget(m_operation, 0, 2);
    grid->addWidget(m_serial, 0, 3, Qt::AlignRight);
    grid->addWidget(m_duration, 0, 4, Qt::AlignRight);
    grid->addWidget(m_reasonLabel, 1, 0, 1, 5);
    // The operation's column takes the spare width, which keeps serial and duration at the right
    // edge.
    grid->setColumnStretch(2, 1);
    SizeVerdict();
    ShowReady();
}

void CKVJobResultArea::SizeVerdict() {
    // At least three times the body text's letters, whatever the font: its
    // pixel size grows until its capitals are that tall.
    const QFontMetrics body(font());
    QFont big = font();
    big.setBold(true);
    // Three times the pixel size need not give capitals three times as tall, so this is only the
    // start. If 13-pixel body text has capitals of 9, the search begins at 39 and goes up until
    // they reach 27. The limit of 1000 ends it for a font that never gets there.
    int pixels = std::max(1, QFontInfo(font()).pixelSize()) * VERDICT_SCALE;
    big.setPixelSize(pixels);
    while (QFontMetrics(big).capHeight() < VERDICT_SCALE * body.capHeight() && pixels < 1000)
        big.setPixelSize(++pixels);
    m_verdict->setFont(big);
    const int side = QFontMetrics(big).height();
    m_icon->setFixedSize(side, side);
    // The widest verdict sets the column, so that nothing moves between results.
    const QFontMetrics metrics(big);
    int widest = 0;
    for (const char* word : {"PASS", "FAIL", "Ready"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(word)));
    m_verdict->setMinimumWidth(widest);
    m_reasonLabel->setFixedHeight(REASON_LINES * m_reasonLabel->fontMetrics().lineSpacing());
    // The 18 is the grid's top and bottom margins, 8 each, plus the 2 between its rows; change it
    // together with them.
    setMinimumHeight(side + m_reasonLabel->height() + 18 + 2 * frameWidth());
}

void CKVJobResultArea::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // SizeVerdict sets fonts on the child label only, so it does not set off this event again.
    if (event->type() == QEvent::FontChange) SizeVerdict();
}

// Only looks on: the base class's answer is returned, so the label still handles its own resize.
// Setting the new text does not start a loop, since the label's height is fixed and its width hint
// ignored.
bool CKVJobResultArea::eventFilter(QObject* watched, QEvent* event) {
    // The reason is cut anew to the room its line has.
    if (watched == m_reasonLabel && event->type() == QEvent::Resize) ShowReasonText();
    return QFrame::eventFilter(watched, event);
}

QColor CKVJobResultArea::VerdictColour() const { return palette().color(QPalette::Window); }

void CKVJobResultArea::Paint(const QColor& background, const QColor& text) {
    // Starts from the parent's palette each time, so that no colour of an earlier result stays
    // behind. An invalid background means the normal colours.
    QPalette colours = parentWidget() ? parentWidget()->palette() : QPalette();
    if (background.isValid()) {
        colours.setColor(QPalette::Window, background);
        colours.setColor(QPalette::WindowText, text);
    }
    setPalette(colours);
}

void CKVJobResultArea::ShowReady() { Show(JobState{}); }

void CKVJobResultArea::Show(const JobState& job) {
    // A result keeps its serial until the next operation begins (or none stands).
    if (!job.Finished()) m_serial->clear();
    // Stored before the labels are filled, because ShowSerial and ShowReason later decide by this
    // job whether they may change anything.
    m_job = job;
    const bool passed = job.phase == JobPhase::Passed, failed = job.phase == JobPhase::Failed;
    // Idle, running and cancelled jobs pass an invalid colour, so they look like the rest of the
    // window.
    Paint(passed ? kPassColour : failed ? kFailColour : QColor(), Qt::white);
    static_cast<VerdictIcon*>(m_icon)->SetPhase(job.phase);
    switch (job.phase) {
    case JobPhase::Idle:
        m_verdict->setText(QStringLiteral("Ready"));
        m_operation->clear();
        m_duration->clear();
        m_reason.clear();
        break;
    case JobPhase::Running:
        // The verdict label carries the operation's name while it runs, so the operation label is
        // emptied to avoid showing it twice.
        m_verdict->setText(KVQt(job.operation) + QStringLiteral("\u2026"));
        m_operation->clear();
        m_duration->setText(KVQt(KVElapsedText(job.elapsed)));
        m_reason.clear();
        break;
    case JobPhase::Passed:
    case JobPhase::Failed:
    case JobPhase::Cancelled:
        m_verdict->setText(KVQt(KVVerdictText(job.phase)));
        m_operation->setText(KVQt(job.operation));
        // A cancelled job shows no duration.
        m_duration->setText(job.phase == JobPhase::Cancelled ? QString() : KVQt(KVElapsedText(job.elapsed)));
        m_reason = KVQt(job.result);
        break;
    }
    // A running operation's name may be longer than any verdict.
    m_verdict->setMinimumWidth(0);
    // Puts the minimum back to the widest of the three fixed words. Only a running job raises it
    // below, so a long operation name does not keep the column wide after it ends.
    SizeVerdict();
    if (job.phase == JobPhase::Running)
        m_verdict->setMinimumWidth(std::max(m_verdict->minimumWidth(), m_verdict->sizeHint().width()));
    ShowReasonText();
}

void CKVJobResultArea::ShowSerial(const QString& serial) {
    // A serial that arrives when no result stands is dropped, so it cannot appear beside a running
    // operation.
    if (!m_job.Finished()) return;
    m_serial->setText(serial.isEmpty() ? QString() : QStringLiteral("Serial ") + serial);
}

// Replaces the reason that Show took from the job's result; the next Show overwrites it again.
void CKVJobResultArea::ShowReason(const QString& reason) {
    if (!m_job.Finished()) return;
    m_reason = reason;
    ShowReasonText();
}

void CKVJobResultArea::ShowReasonText() {
    const int room = m_reasonLabel->width();
    // Before the first layout the label may have no width; the whole reason is set then, and the
    // resize that follows cuts it through eventFilter.
    const QString shown = room > 0 ? KVFitLines(m_reason, m_reasonLabel->font(), room, REASON_LINES) : m_reason;
    m_reasonLabel->setText(shown);
    // Compared with white space simplified, so a line break put where a space was does not count
    // as a cut. The tooltip appears only when the shown text really differs.
    m_reasonLabel->setToolTip(shown.simplified() == m_reason.simplified() ? QString() : m_reason);
}

// Wraps all lines but the last at word boundaries and puts everything left over into the last one,
// shortened with an ellipsis if needed. With `lines` 2, the loop takes one wrapped line and the
// rest becomes the second; with `lines` 1, the loop does not run and the whole text is shortened
// to one line.
QString KVFitLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList shown;
    int next = 0;
    layout.beginLayout();
    for (int i = 0; i < lines - 1; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        shown << text.mid(line.textStart(), line.textLength()).trimmed();
        // Marks where the unshown text begins; counted in the untrimmed text, so the trimming
        // above does not shift it.
        next = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The last line takes the rest, cut where it no longer fits.
    const QString rest = text.mid(next).trimmed();
    if (!rest.isEmpty()) shown << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    return shown.join(QLatin1Char('\n'));
}
