#pragma once
// A push button that Enter and Return press while it has the keyboard
// focus, as Space does, so that a window is worked from the keyboard alone.
// It is never a dialog's default button: Enter in an edit beside it leaves it alone.

#include <QPushButton>

class CKVPushButton : public QPushButton {
public:
    explicit CKVPushButton(const QString& text, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
