/*
 * Fits the display area to the largest page, then takes back what the screen has no room for. The
 * content keeps the full page size while the visible area shrinks, and that difference is what
 * makes the pages scroll.
 */
#include "omniburn/core/image/FileEditorLayout.h"

#include <algorithm>

namespace {

// How much of `wanted` a size may give up to fit into `room`, keeping `smallest`.
int Excess(int wanted, int room, int area, int smallest) {
    if (wanted <= room) return 0;
    // Wanted 900, room 800, area 500 and smallest 120 give up 100; an area already below the
    // smallest gives up nothing.
    return std::max(0, std::min(wanted - room, area - smallest));
}

}  // namespace

FileEditorGeometry KVLayOutFileEditor(int clientWidth, int clientHeight, const KVInsets& display, bool anyPage,
                                      int largestPageWidth, int largestPageHeight, int buttonHeight, int roomWidth,
                                      int roomHeight) {
    const int displayWidth = clientWidth - display.left - display.right;
    const int displayHeight = clientHeight - display.top - display.bottom;
    // Negative when the largest page is narrower than the display area, which then shrinks to it.
    const int dw = anyPage ? largestPageWidth - displayWidth : 0;
    const int dh = anyPage ? largestPageHeight - displayHeight : 0;

    FileEditorGeometry g;
    g.content = {0, 0, displayWidth + dw, displayHeight + dh};
    const int overWidth = Excess(clientWidth + dw, roomWidth, displayWidth + dw, KV_EDITOR_SMALLEST_AREA);
    const int overHeight =
        Excess(clientHeight + dh + KV_EDITOR_BUTTON_STRIP, roomHeight, displayHeight + dh, KV_EDITOR_SMALLEST_AREA);
    g.clientWidth = clientWidth + dw - overWidth;
    g.clientHeight = clientHeight + dh - overHeight + KV_EDITOR_BUTTON_STRIP;
    g.tab = {0, 0, clientWidth + dw - overWidth, clientHeight + dh - overHeight};
    g.pages = {display.left, display.top, displayWidth + dw - overWidth, displayHeight + dh - overHeight};

    // A tab 400 wide gives buttons of 95 at x 205 and 305, the second ending at the tab's right
    // edge.
    const int buttonWidth = g.tab.width / 4 - KV_EDITOR_SPACING;
    const int buttonTop = g.tab.y + g.tab.height + KV_EDITOR_SPACING;
    g.load = {g.tab.x + g.tab.width / 2 + KV_EDITOR_SPACING, buttonTop, buttonWidth, buttonHeight};
    g.save = {g.load.x + g.load.width + KV_EDITOR_SPACING, buttonTop, buttonWidth, buttonHeight};
    return g;
}
