#pragma once
// The read-all viewer: what a Read brought back, one section per memory-map
// region on a tall page, moved by the scroll bar along the right edge and by
// the wheel wherever the pointer is; Copy All and Close below the page.

#include <QDialog>
#include <QPushButton>
#include <QScrollBar>

#include <vector>

#include "omniburn/core/status/ReadAllText.h"
#include "omniburn/ui/ReadAllMemInfoDlg.h"

class CKVReadAllDlg : public QDialog {
public:
    static constexpr int LINE_STEP = 10;
    static constexpr int PAGE_STEP = 100;

    // The bytes the sections point to outlive the viewer.
    CKVReadAllDlg(const std::vector<ReadAllSection>& sections, QWidget* parent = nullptr);

    CKVReadAllMemInfoDlg* Page() const { return m_page; }
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    QPushButton* CopyAllButton() const { return m_copyAll; }
    QPushButton* CloseButton() const { return m_close; }
    int Position() const { return m_position; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScrollTo(int position);
    void Wheel(QWheelEvent* event);

    const std::vector<ReadAllSection> m_sections;  // labels and pointers only
    QScrollBar* m_scrollBar;
    CKVReadAllMemInfoDlg* m_page = nullptr;
    QPushButton* m_copyAll;
    QPushButton* m_close;
    int m_position = 0;
};
