#pragma once
// Keeps a window on the screen it opens on: no larger than the screen's
// free area (less the window frame), and moved inside it.

#include <QSize>

class QWidget;

// The room a window's client area has on its screen.
QSize KVScreenRoom(const QWidget* window);
// Shrinks the window to that room where it is larger, and moves it inside.
void KVFitToScreen(QWidget* window);
