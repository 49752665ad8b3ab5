#include "omniburn/ui/ReadAllDlg.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>

#include "omniburn/ui/DialogUnits.h"

CKVReadAllDlg::CKVReadAllDlg(const std::vector<ReadAllSection>& sections, QWidget* parent)
    : QDialog(parent), m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
    setWindowTitle(QStringLiteral("Omniburn - Read"));
    QSize size = KVDialogUnits(465, 381);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    setFixedSize(size);

    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(size.width() - barWidth, 0, barWidth, size.height());
    m_page = new CKVReadAllMemInfoDlg(sections, QSize(size.width() - barWidth, size.height()), this);
    m_page->move(0, 0);

    // Lines and pages move by fixed pixels; dragging the thumb moves the
    // page only when the thumb is let go.
    m_scrollBar->setRange(0, m_page->ContentHeight() - size.height());
    m_scrollBar->setSingleStep(LINE_STEP);
    m_scrollBar->setPageStep(PAGE_STEP);
    m_scrollBar->setTracking(false);
    m_scrollBar->installEventFilter(this);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });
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
    // The bar's own wheel steps would be three lines; the window's are 120 pixels a notch.
    if (watched == m_scrollBar && event->type() == QEvent::Wheel) {
        Wheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
