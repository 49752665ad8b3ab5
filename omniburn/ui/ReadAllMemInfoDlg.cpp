/*
 * Places labels and dump boxes by hand, one section below another, with y as the running top edge.
 * The widget keeps the size of the visible rectangle while its children may reach further down;
 * m_contentHeight tells the viewer how far it can scroll.
 */
#include "omniburn/ui/ReadAllMemInfoDlg.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>

#include "omniburn/fonts/FixedFont.h"
#include "omniburn/ui/QtText.h"

namespace {

QFont PointFont(QFont font, int points) {
    font.setPointSize(points);
    return font;
}

}  // namespace

CKVReadAllMemInfoDlg::CKVReadAllMemInfoDlg(const std::vector<ReadAllSection>& sections, const QSize& client,
                                           QWidget* parent)
    : QWidget(parent),
      m_labelFont(PointFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 12)),
      m_dumpFont(KVFixedPitchFont(11)),
      m_labelHeight(std::max(int(LABEL_HEIGHT), QFontMetrics(m_labelFont).height())) {
    setFocusPolicy(Qt::ClickFocus);
    // AddLabel() takes its width from width(), so the size is set before the first label.
    resize(client);
    const int width = client.width() - MARGIN_RIGHT - MARGIN_LEFT;
    int y = 20;
    for (size_t i = 0; i < sections.size(); ++i) {
        const ReadAllSection& section = sections[i];
        AddLabel(section.title, y, m_titles);
        AddLabel(section.name, y + m_labelHeight, m_names);
        AddLabel(section.start, y + 2 * m_labelHeight, m_starts);
        // With 25-pixel labels the first section has its title at 20, name at 45, start at 70,
        // length at 95 and box at 120; a box 200 high puts the next title at 350.
        y += 3 * m_labelHeight;
        AddLabel(section.length, y, m_lengths);
        y += m_labelHeight;

        auto* box = new CKVReadAllDumpBox(section, int(i), m_dumpFont, this);
        const int height = box->FittingHeight(section.dumpHeight, width);
        box->setGeometry(MARGIN_LEFT, y, width, height);
        m_dumps.push_back(box);
        y += height + GAP_AFTER_DUMP;
    }
    // Not less than the visible height, so that the viewer's scroll range, this minus the page
    // height, does not go negative.
    m_contentHeight = std::max(y, client.height());
}

QLabel* CKVReadAllMemInfoDlg::AddLabel(const std::wstring& text, int top, std::vector<QLabel*>& into) {
    auto* label = new QLabel(KVQt(text), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(m_labelFont);
    label->setGeometry(MARGIN_LEFT, top, width() - MARGIN_RIGHT - MARGIN_LEFT, m_labelHeight);
    into.push_back(label);
    return label;
}

void CKVReadAllMemInfoDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
