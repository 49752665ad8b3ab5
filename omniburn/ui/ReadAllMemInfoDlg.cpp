#include "omniburn/ui/ReadAllMemInfoDlg.h"

#include <QFontDatabase>
#include <QMouseEvent>

#include <algorithm>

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
      m_dumpFont(PointFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11)) {
    setFocusPolicy(Qt::ClickFocus);
    resize(client);
    const int width = client.width() - MARGIN_RIGHT - MARGIN_LEFT;
    int y = 20;
    for (size_t i = 0; i < sections.size(); ++i) {
        const ReadAllSection& section = sections[i];
        AddLabel(section.title, y, m_titles);
        AddLabel(section.name, y + LABEL_HEIGHT, m_names);
        AddLabel(section.start, y + 2 * LABEL_HEIGHT, m_starts);
        y += 3 * LABEL_HEIGHT;
        AddLabel(section.length, y, m_lengths);
        y += LABEL_HEIGHT;

        auto* box = new CKVReadAllDumpBox(section, int(i), m_dumpFont, this);
        box->setGeometry(MARGIN_LEFT, y, width, section.dumpHeight);
        m_dumps.push_back(box);
        y += section.dumpHeight + GAP_AFTER_DUMP;
    }
    m_contentHeight = std::max(y, client.height());
}

QLabel* CKVReadAllMemInfoDlg::AddLabel(const std::wstring& text, int top, std::vector<QLabel*>& into) {
    auto* label = new QLabel(KVQt(text), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(m_labelFont);
    label->setGeometry(MARGIN_LEFT, top, width() - MARGIN_RIGHT - MARGIN_LEFT, LABEL_HEIGHT);
    into.push_back(label);
    return label;
}

void CKVReadAllMemInfoDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
