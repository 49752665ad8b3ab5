#pragma once
// One region's dump box in the read-all viewer: read-only lines of
// omniburn/core's dump format with a scroll bar of its own, painted from
// the bytes for the lines in view only, so that a region of any size opens
// at once. Whole lines are selected with the mouse (drag, Shift+click) or
// Ctrl+A and copied with Ctrl+C or the context menu, which also copies the
// region's whole text as `omniburn-cli read` prints it.

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>

#include "omniburn/core/status/ReadAllText.h"

class CKVReadAllDumpBox : public QAbstractScrollArea {
public:
    // `section` describes region `index`; its bytes outlive the box.
    CKVReadAllDumpBox(const ReadAllSection& section, int index, const QFont& font, QWidget* parent);

    int LineCount() const { return m_lineCount; }
    QString LineText(int line) const;
    // The lines joined by "\n", without one after the last.
    QString Text() const;
    int LineHeight() const { return m_lineHeight; }
    // The box's height for `nominal` pixels (lines READ_ALL_NOMINAL_LINE_HEIGHT
    // high) and `width` pixels: `nominal`, or more when every line of the
    // region fits in `nominal` but needs more in this font (its frame, and
    // a horizontal bar when the lines are wider than the box).
    int FittingHeight(int nominal, int width) const;
    // The lines that fit in the box, and the first of them in view.
    int VisibleLines() const;
    int FirstVisibleLine() const;

    // Whole lines first .. last (in either order), clamped to the dump.
    void SelectLines(int first, int last);
    void SelectAll();
    bool HasSelection() const { return m_anchor >= 0; }
    // What Copy puts on the clipboard: the selected lines, each ending in
    // "\n"; without a selection, the region's text.
    QString CopyText() const;
    // The region's text: its four labels and every line, each ending in "\n".
    QString RegionText() const;
    void Copy() const;
    void CopyRegion() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The wheel belongs to the viewer's page (the viewer watches the box for it).
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollBars();
    int LineAt(int y) const;

    ReadAllSection m_section;
    int m_index;
    int m_lineCount;
    int m_lineHeight;
    int m_ascent;
    int m_lineWidth;
    int m_anchor = -1;  // the selection runs from m_anchor to m_cursor; none while -1
    int m_cursor = -1;
};
