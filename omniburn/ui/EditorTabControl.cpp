/*
 * Lays a tab bar across the top of a framed area and reports the room left inside that frame.
 * Resizing and the reported insets take the bar's height from the same calculation, so pages
 * placed by the insets line up with the frame.
 */
#include "omniburn/ui/EditorTabControl.h"

#include <QFrame>
#include <QTabBar>

CKVEditorTabControl::CKVEditorTabControl(QWidget* parent) : QWidget(parent) {
    m_frame = new QFrame(this);
    m_frame->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    m_bar = new QTabBar(this);
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
}

int CKVEditorTabControl::BarHeight() const {
    // An empty bar asks for no height; the display area stays where tabs would end.
    QTabBar probe;
    probe.addTab(QStringLiteral("Tab"));
    return std::max(m_bar->sizeHint().height(), probe.sizeHint().height());
}

KVInsets CKVEditorTabControl::DisplayInsets() const {
    const int frame = m_frame->frameWidth() + 2;
    return {frame, BarHeight() + frame, frame, frame};
}

void CKVEditorTabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int bar = BarHeight();
    m_bar->setGeometry(0, 0, width(), bar);
    // A control shorter than its bar gets a frame of height 0, not a negative one.
    m_frame->setGeometry(0, bar, width(), std::max(0, height() - bar));
}
