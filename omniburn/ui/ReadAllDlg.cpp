#include "omniburn/ui/ReadAllDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

#include "omniburn/ui/DialogUnits.h"

namespace {

constexpr int kButtonMargin = 8;

}  // namespace

CKVReadAllDlg::CKVReadAllDlg(const std::vector<ReadAllSection>& sections, QWidget* parent)
    : QDialog(parent), m_sections(sections), m_scrollBar(new QScrollBar(Qt::Vertical, this)),
      m_copyAll(new QPushButton(QStringLiteral("Copy &All"), this)), m_close(new QPushButton(QStringLiteral("&Close"), this)) {
    setWindowTitle(QStringLiteral("Omniburn - Read"));
    QSize size = KVDialogUnits(465, 381);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    setFixedSize(size);

    // The buttons take a row below the page and its bar.
    const QSize button = m_close->sizeHint().expandedTo(m_copyAll->sizeHint());
    const int pageHeight = size.height() - button.height() - 2 * kButtonMargin;
    const int buttonTop = pageHeight + kButtonMargin;
    m_close->setGeometry(size.width() - kButtonMargin - button.width(), buttonTop, button.width(), button.height());
    m_copyAll->setGeometry(m_close->x() - kButtonMargin - button.width(), buttonTop, button.width(), button.height());
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_copyAll, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(QString::fromStdString(ReadAllPlainText(m_sections))); });

    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(size.width() - barWidth, 0, barWidth, pageHeight);
    m_page = new CKVReadAllMemInfoDlg(sections, QSize(size.width() - barWidth, pageHeight), this);
    m_page->move(0, 0);
    // Children moved up by the scroll must not paint over the buttons.
    m_page->lower();

    // Lines and pages move by fixed pixels; dragging the thumb moves the
    // page only when the thumb is let go.
    m_scrollBar->setRange(0, m_page->ContentHeight() - pageHeight);
    m_scrollBar->setSingleStep(LINE_STEP);
    m_scrollBar->setPageStep(PAGE_STEP);
    m_scrollBar->setTracking(false);
    m_scrollBar->installEventFilter(this);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });

    // The wheel moves the page wherever it turns, a dump box included: the
    // boxes move by their bars and keys only.
    for (CKVReadAllDumpBox* box : m_page->DumpBoxes()) {
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
        box->verticalScrollBar()->installEventFilter(this);
        box->horizontalScrollBar()->installEventFilter(this);
    }
}

void CKVReadAllDlg::ScrollTo(int position) {
    m_page->scroll(0, m_position - position);
    m_position = position;
}

void CKVReadAllDlg::Wheel(QWheelEvent* event) {
    const int position = std::clamp(m_position - event->angleDelta().y(), m_scrollBar->minimum(), m_scrollBar->maximum());
    m_scrollBar->setValue(position);
}

void CKVReadAllDlg::wheelEvent(QWheelEvent* event) {
    Wheel(event);
    QDialog::wheelEvent(event);
}

bool CKVReadAllDlg::eventFilter(QObject* watched, QEvent* event) {
    // The bars' own wheel steps would be three lines; the window's are 120 pixels a notch.
    if (event->type() == QEvent::Wheel) {
        Wheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
