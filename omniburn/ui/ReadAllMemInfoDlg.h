#pragma once
// The tall page of the read-all viewer: per memory-map region a title, its
// name, start and length, and a read-only dump box of its bytes. Its
// children extend below its visible rectangle; the viewer scrolls them.

#include <QFont>
#include <QLabel>
#include <QWidget>

#include <vector>

#include "omniburn/core/status/ReadAllText.h"
#include "omniburn/ui/ReadAllDumpBox.h"

class CKVReadAllMemInfoDlg : public QWidget {
public:
    static constexpr int MARGIN_LEFT = 20;
    static constexpr int MARGIN_RIGHT = 40;
    static constexpr int LABEL_HEIGHT = 25;  // at least; a font with taller lines gets its own
    static constexpr int GAP_AFTER_DUMP = 30;

    // Lays the sections out for a visible rectangle of `client` pixels.
    CKVReadAllMemInfoDlg(const std::vector<ReadAllSection>& sections, const QSize& client, QWidget* parent);

    // The pixels the sections need, at least the visible height.
    int ContentHeight() const { return m_contentHeight; }

    const std::vector<QLabel*>& TitleLabels() const { return m_titles; }
    const std::vector<QLabel*>& NameLabels() const { return m_names; }
    const std::vector<QLabel*>& StartLabels() const { return m_starts; }
    const std::vector<QLabel*>& LengthLabels() const { return m_lengths; }
    const std::vector<CKVReadAllDumpBox*>& DumpBoxes() const { return m_dumps; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* AddLabel(const std::wstring& text, int top, std::vector<QLabel*>& into);

    QFont m_labelFont;
    QFont m_dumpFont;
    int m_labelHeight;  // LABEL_HEIGHT, or the label font's line height when it is taller
    std::vector<QLabel*> m_titles, m_names, m_starts, m_lengths;
    std::vector<CKVReadAllDumpBox*> m_dumps;
    int m_contentHeight = 0;
};
