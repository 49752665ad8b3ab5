/*
 * Shows one region as rows of text formatted from its bytes when they are needed. The vertical bar
 * counts lines, the horizontal one pixels; painting and mouse hits both convert between pixels and
 * lines through the bar's value and m_lineHeight. Mouse and keys move the bars or the pair
 * m_anchor and m_cursor, and the next paint reads them. The copy methods build their text anew
 * from the section, whatever is in view.
 */
#include "omniburn/ui/ReadAllDumpBox.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

// The line count is capped at INT32_MAX so that it stays a non-negative int for the scroll bars
// and the line arithmetic. The font is measured before UpdateScrollBars(), which divides by
// m_lineHeight.
CKVReadAllDumpBox::CKVReadAllDumpBox(const ReadAllSection& section, int index, const QFont& font, QWidget* parent)
    : QAbstractScrollArea(parent), m_section(section), m_index(index),
      m_lineCount(int(std::min<uint32_t>(ReadAllLineCount(section.size), INT32_MAX))) {
    setObjectName(QString::number(3000 + index));
    setFont(font);
    // A painter opened on the viewport starts with the viewport's font, which must be the one
    // measured below.
    viewport()->setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    const QFontMetrics metrics(font);
    m_lineHeight = metrics.height();
    m_ascent = metrics.ascent();
    // A row of READ_ALL_LINE_MAX zeros gives the widest line, as long as the font is fixed-pitch.
    m_lineWidth = metrics.horizontalAdvance(QString(READ_ALL_LINE_MAX, QLatin1Char('0')));
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(metrics.horizontalAdvance(QLatin1Char('0')));
    UpdateScrollBars();
}

QString CKVReadAllDumpBox::LineText(int line) const {
    if (line < 0 || line >= m_lineCount) return {};
    char text[READ_ALL_LINE_MAX];
    const size_t n = ReadAllFormatLine(m_section.address, m_section.bytes, m_section.size, uint32_t(line), text);
    return QString::fromLatin1(text, qsizetype(n));
}

QString CKVReadAllDumpBox::Text() const {
    const std::string lines = ReadAllLines(m_section, 0, uint32_t(m_lineCount));
    QString text = QString::fromLatin1(lines.data(), qsizetype(lines.size()));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

int CKVReadAllDumpBox::FittingHeight(int nominal, int width) const {
    // A box too small for its region scrolls at any height.
    if (m_lineCount > nominal / int(READ_ALL_NOMINAL_LINE_HEIGHT)) return nominal;
    const int frames = 2 * frameWidth();
    // Ten lines of 18 pixels in a 1-pixel frame need 182: a nominal 150 that passed the test above
    // grows to 182, a nominal 200 stays.
    int needed = m_lineCount * m_lineHeight + frames;
    if (m_lineWidth > width - frames) needed += horizontalScrollBar()->sizeHint().height();
    return std::max(nominal, needed);
}

// Counts whole lines only: 70 pixels at 18 a line give 3. The minimum of one keeps the page step
// usable in a very low box.
int CKVReadAllDumpBox::VisibleLines() const { return std::max(1, viewport()->height() / m_lineHeight); }

int CKVReadAllDumpBox::FirstVisibleLine() const { return verticalScrollBar()->value(); }

// The two ends are kept unsorted, since a drag or Shift+click goes on from the anchor. An empty
// dump returns early because the clamp's upper bound would be -1.
void CKVReadAllDumpBox::SelectLines(int first, int last) {
    if (m_lineCount == 0) return;
    m_anchor = std::clamp(first, 0, m_lineCount - 1);
    m_cursor = std::clamp(last, 0, m_lineCount - 1);
    viewport()->update();
}

void CKVReadAllDumpBox::SelectAll() { SelectLines(0, m_lineCount - 1); }

QString CKVReadAllDumpBox::CopyText() const {
    if (!HasSelection()) return RegionText();
    const int first = std::min(m_anchor, m_cursor), last = std::max(m_anchor, m_cursor);
    const std::string lines = ReadAllLines(m_section, uint32_t(first), uint32_t(last - first + 1));
    return QString::fromLatin1(lines.data(), qsizetype(lines.size()));
}

QString CKVReadAllDumpBox::RegionText() const { return QString::fromStdString(ReadAllSectionText(m_section)); }

void CKVReadAllDumpBox::Copy() const { QApplication::clipboard()->setText(CopyText()); }

void CKVReadAllDumpBox::CopyRegion() const { QApplication::clipboard()->setText(RegionText()); }

void CKVReadAllDumpBox::UpdateScrollBars() {
    const int visible = VisibleLines();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, std::max(0, m_lineCount - visible));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, m_lineWidth - viewport()->width()));
}

void CKVReadAllDumpBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Both ranges depend on the viewport's size, which also changes when a bar appears or goes.
    UpdateScrollBars();
}

void CKVReadAllDumpBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(event->rect(), colours.base());
    const int first = FirstVisibleLine() + event->rect().top() / m_lineHeight;
    const int last = std::min(m_lineCount - 1, FirstVisibleLine() + event->rect().bottom() / m_lineHeight);
    const int selectedFirst = std::min(m_anchor, m_cursor), selectedLast = std::max(m_anchor, m_cursor);
    const int x = -horizontalScrollBar()->value();
    char text[READ_ALL_LINE_MAX];
    for (int line = first; line <= last; ++line) {
        const int y = (line - FirstVisibleLine()) * m_lineHeight;
        const bool selected = HasSelection() && line >= selectedFirst && line <= selectedLast;
        if (selected) painter.fillRect(0, y, viewport()->width(), m_lineHeight, colours.highlight());
        painter.setPen(selected ? colours.highlightedText().color() : colours.text().color());
        const size_t n = ReadAllFormatLine(m_section.address, m_section.bytes, m_section.size, uint32_t(line), text);
        painter.drawText(x, y + m_ascent, QString::fromLatin1(text, qsizetype(n)));
    }
}

int CKVReadAllDumpBox::LineAt(int y) const {
    return std::clamp(FirstVisibleLine() + y / m_lineHeight, 0, std::max(0, m_lineCount - 1));
}

void CKVReadAllDumpBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_lineCount == 0) return QAbstractScrollArea::mousePressEvent(event);
    const int line = LineAt(int(event->position().y()));
    // Shift keeps the anchor: after a click on 5, Shift+click on 9 selects 5 to 9, and another on
    // 2 selects 2 to 5.
    if ((event->modifiers() & Qt::ShiftModifier) && HasSelection())
        SelectLines(m_anchor, line);
    else
        SelectLines(line, line);
}

void CKVReadAllDumpBox::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !HasSelection()) return QAbstractScrollArea::mouseMoveEvent(event);
    // Above or below the box, the view follows the drag.
    const int y = int(event->position().y());
    // The bar moves first, so that LineAt() below counts from the new top line and the selection
    // takes in the line just revealed. A move event scrolls by one line at most.
    if (y < 0) verticalScrollBar()->setValue(FirstVisibleLine() - 1);
    if (y >= viewport()->height()) verticalScrollBar()->setValue(FirstVisibleLine() + 1);
    SelectLines(m_anchor, LineAt(std::clamp(y, 0, viewport()->height() - 1)));
}

void CKVReadAllDumpBox::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = verticalScrollBar();
    // Without a selection this copies the region's text, by way of CopyText(); the context menu
    // disables its Copy entry then.
    if (event->matches(QKeySequence::Copy)) {
        Copy();
    } else if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event->key() == Qt::Key_Up) {
        bar->setValue(bar->value() - 1);
    } else if (event->key() == Qt::Key_Down) {
        bar->setValue(bar->value() + 1);
    } else if (event->key() == Qt::Key_PageUp) {
        bar->setValue(bar->value() - bar->pageStep());
    } else if (event->key() == Qt::Key_PageDown) {
        bar->setValue(bar->value() + bar->pageStep());
    } else if (event->key() == Qt::Key_Home) {
        bar->setValue(bar->minimum());
    } else if (event->key() == Qt::Key_End) {
        bar->setValue(bar->maximum());
    } else {
        return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void CKVReadAllDumpBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy"), this, [this] { Copy(); });
    copy->setEnabled(HasSelection());
    menu.addAction(QStringLiteral("Copy &Block %1").arg(m_index), this, [this] { CopyRegion(); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Select &All"), this, [this] { SelectAll(); });
    menu.exec(event->globalPos());
}

void CKVReadAllDumpBox::wheelEvent(QWheelEvent* event) { event->ignore(); }
