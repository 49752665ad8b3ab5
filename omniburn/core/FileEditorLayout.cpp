/*
 * Computes the editor's geometry from plain numbers: the dialog grows or shrinks by the difference
 * between the largest page and the display area.
 */
#include "omniburn/core/FileEditorLayout.h"

FileEditorGeometry KVLayOutFileEditor(int clientWidth, int clientHeight, const KVInsets& display, bool anyPage,
                                      int largestPageWidth, int largestPageHeight, int buttonHeight) {
    const int displayWidth = clientWidth - display.left - display.right;
    const int displayHeight = clientHeight - display.top - display.bottom;
    const int dw = anyPage ? largestPageWidth - displayWidth : 0;
    const int dh = anyPage ? largestPageHeight - displayHeight : 0;

    FileEditorGeometry g;
    g.clientWidth = clientWidth + dw;
    g.clientHeight = clientHeight + dh + KV_EDITOR_BUTTON_STRIP;
    g.tab = {0, 0, clientWidth + dw, clientHeight + dh};
    g.pages = {display.left, display.top, displayWidth + dw, displayHeight + dh};

    // With a tab 508 wide, each button gets 508 / 4 - 5 = 122. Load starts at 259, Save at 386,
    // and Save ends at 508, flush with the tab's right edge.
    const int buttonWidth = g.tab.width / 4 - KV_EDITOR_SPACING;
    const int buttonTop = g.tab.y + g.tab.height + KV_EDITOR_SPACING;
    g.load = {g.tab.x + g.tab.width / 2 + KV_EDITOR_SPACING, buttonTop, buttonWidth, buttonHeight};
    g.save = {g.load.x + g.load.width + KV_EDITOR_SPACING, buttonTop, buttonWidth, buttonHeight};
    return g;
}
