/*
 * Works out how large a window's client area may be on its screen, then shrinks and moves the
 * window to fit. Sizes here are of the client area, while the position is worked out for the whole
 * frame. Without a screen nothing is limited or moved.
 */
#include "omniburn/ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

const QScreen* ScreenOf(const QWidget* window) {
    const QScreen* screen = window->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

QSize KVScreenRoom(const QWidget* window) {
    const QScreen* screen = ScreenOf(window);
    if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    // The frame is known once the window is shown; before that, a title bar's worth is kept free.
    QSize frame = window->frameGeometry().size() - window->geometry().size();
    // At least 8 by 32 pixels are kept for the frame: with 1920 by 1040 available, the room is
    // 1912 by 1008.
    if (!window->isVisible() || frame.isEmpty()) frame = frame.expandedTo(QSize(8, 32));
    return (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
}

void KVFitToScreen(QWidget* window) {
    const QScreen* screen = ScreenOf(window);
    if (!screen) return;
    const QSize room = KVScreenRoom(window);
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    if (available.contains(frame)) return;
    // QRect::right() is left + width - 1, hence the + 1: with 0 to 1919 available, a frame 800
    // wide starts at 1120 at most. The outer max lets the left edge win when the frame is wider
    // than the screen.
    frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1)));
    frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1)));
    window->move(frame.topLeft());
}
