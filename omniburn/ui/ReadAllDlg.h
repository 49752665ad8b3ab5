#pragma once
// The read-all viewer: what a Read brought back, one section per memory-map
// region on a tall page, moved by the scroll bar along the right edge.

#include <QDialog>
#include <QScrollBar>

#include <vector>

#include "omniburn/core/ReadAllText.h"
#include "omniburn/ui/ReadAllMemInfoDlg.h"

class CKVReadAllDlg : public QDialog {
public:
    static constexpr int LINE_STEP = 10;
    static constexpr int PAGE_STEP = 100;

    CKVReadAllDlg(const std::vector<ReadAllSection>& sections, QWidget* parent = nullptr);

    CKVReadAllMemInfoDlg* Page() const { return m_page; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    int Position() const { return m_position; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScrollTo(int position);
    void Wheel(QWheelEvent* event);

    QScrollBar* m_scrollBar;
    CKVReadAllMemInfoDlg* m_page = nullptr;
    int m_position = 0;
};
