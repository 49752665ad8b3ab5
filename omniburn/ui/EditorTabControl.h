#pragma once
// The file editor's tab control: a tab bar over a framed display area. The
// pages are not its children: the editor places them over the display area
// and shows the one whose tab is selected.

#include <QWidget>

#include "omniburn/core/image/FileEditorLayout.h"

class QFrame;
class QTabBar;

class CKVEditorTabControl : public QWidget {
public:
    explicit CKVEditorTabControl(QWidget* parent);

    QTabBar* Bar() const { return m_bar; }
    // Where the display area lies inside the control.
    KVInsets DisplayInsets() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int BarHeight() const;

    QTabBar* m_bar;
    QFrame* m_frame;
};
