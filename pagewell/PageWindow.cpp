/*
 * Shows a page description as a scrolling column of group boxes and passes the register bytes to
 * and from the host. The window owns the description and the model, and the boxes work on that one
 * model. Bytes set by the host go into the model, whose listener refreshes the box of each changed
 * group. The host gets the interface by sending a query event, and a buffer from GetPageData stays
 * allocated until ReleasePageData.
 */
#include "pagewell/PageWindow.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "pagewell/GroupBox.h"
#include "pagewell/PageBuffer.h"
#include "shared/KVGCUInterface.h"
#include "shared/KVPageQueryEvent.h"
#include "shared/KVResult.h"

namespace pagewell {

namespace {

// A page never asks for more room than a bench screen has; beyond this it scrolls.
const QSize kLargestPage(1000, 640);

}  // namespace

// The model refers to m_description, so that member must stay declared before m_model: it is then
// built first and destroyed last.
CPageWindow::CPageWindow(CKVGCUInterface* host, PageDescription description)
    : QWidget(host->GetHostWindow()), m_description(std::move(description)), m_model(m_description) {
    // The group number indexes m_groups directly, so the model must not change before Build has
    // added the boxes.
    m_model.SetListener([this](size_t group) { m_groups[group]->Refresh(); });
    Build();
}

void CPageWindow::Build() {
    auto* outer = new QVBoxLayout(this);
    if (!m_description.title.empty()) {
        auto* title = new QLabel(QString::fromStdWString(m_description.title), this);
        title->setObjectName(QStringLiteral("Title"));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        outer->addWidget(title);
    }
    if (!m_description.problems.empty()) {
        QString text = tr("The page profile %1 has problems; what they concern is left out:")
                           .arg(QString::fromStdWString(m_description.profilePath));
        for (const std::wstring& problem : m_description.problems) text += QLatin1String("\n- ") + QString::fromStdWString(problem);
        auto* problems = new QLabel(text, this);
        problems->setObjectName(QStringLiteral("Problems"));
        problems->setWordWrap(true);
        problems->setStyleSheet(QStringLiteral("color: #b00020"));
        outer->addWidget(problems);
    }

    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    for (size_t g = 0; g < m_model.GroupCount(); ++g) {
        auto* box = new CGroupBox(m_model, g, content);
        column->addWidget(box);
        // Boxes are added in group order, which keeps m_groups[g] the box of group g.
        m_groups.push_back(box);
    }
    column->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    // Measured as shown: the style's fonts and margins count.
    ensurePolished();
    content->ensurePolished();
    QSize wanted = content->sizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A scroll bar takes room from the other direction, so that side grows by its thickness. With
    // a bar of 15, content of 990 x 900 becomes 1005 wide, which then also calls for a horizontal
    // bar; the minimum ends at 1000 x 640. The width must therefore be tested second.
    if (wanted.height() > kLargestPage.height()) wanted.rwidth() += bar;
    if (wanted.width() > kLargestPage.width()) wanted.rheight() += bar;
    scroll->setMinimumSize(wanted.boundedTo(kLargestPage));
    outer->addWidget(scroll, 1);
    adjustSize();
}

int CPageWindow::GetPageData(STPageData* page) {
    if (!page) return KV_BB_BAD_PARAMETER;
    size_t size = 0;
    // Ownership passes to the caller here. An earlier buffer in page->data must be released first,
    // since the pointer is overwritten.
    page->data = BuildPageBuffer(m_model, size).release();
    page->first = static_cast<int32_t>(size);
    page->second = static_cast<int32_t>(m_model.GroupCount());
    return 0;
}

int CPageWindow::SetPageData(STPageData* page) {
    if (!page || !TakePageBuffer(m_model, page->data)) return KV_BB_BAD_PARAMETER;
    return 0;
}

int CPageWindow::Reserved(STPageData*) { return KV_BB_NOT_IMPLEMENTED; }

int CPageWindow::ReleasePageData(STPageData* page) {
    if (!page) return KV_BB_BAD_PARAMETER;
    // Matches the array allocation behind BuildPageBuffer. Clearing the pointer afterwards makes a
    // second release harmless.
    delete[] page->data;
    page->data = nullptr;
    page->first = 0;
    page->second = 0;
    return 0;
}

bool CPageWindow::event(QEvent* event) {
    // The type must be tested before the cast, which is unchecked. Other query kinds, or a query
    // with no place for the answer, are reported as not handled.
    if (event->type() == KV_PAGE_QUERY_EVENT) {
        auto* query = static_cast<KVPageQueryEvent*>(event);
        if (query->wParam != KV_PAGE_QUERY_INTERFACE || !query->lParam) return false;
        *query->lParam = this;
        return true;
    }
    return QWidget::event(event);
}

}  // namespace pagewell
