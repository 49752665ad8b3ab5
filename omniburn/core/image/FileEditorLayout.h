#pragma once
// Where the file editor puts its tab control, its pages and its Load and
// Save buttons: the tab control's display area takes the size of the
// largest page, a strip of 60 pixels below it holds the buttons. On a
// screen too small for that the display area shrinks to fit and the pages
// scroll inside it.

#include <climits>

struct KVRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const KVRect&) const = default;
};

// How far the tab control's display area lies inside its edges.
struct KVInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct FileEditorGeometry {
    int clientWidth = 0;
    int clientHeight = 0;
    KVRect tab;
    KVRect pages;    // the area the pages are seen through, over the tab control's display area
    KVRect content;  // every page window inside that area: the largest page's size
    KVRect load;
    KVRect save;
    bool Scrolls() const { return content.width > pages.width || content.height > pages.height; }
};

enum : int {
    KV_EDITOR_BUTTON_STRIP = 60,
    KV_EDITOR_SPACING = 5,
    KV_EDITOR_SMALLEST_AREA = 120,  // the display area never shrinks below this, either way
};

// The layout for a dialog whose client area starts as clientWidth x
// clientHeight, with the tab control filling it. Without any page the
// display area keeps its size. The client area grows to at most
// roomWidth x roomHeight (the screen's room for it); beyond that the
// display area is smaller than the largest page, which then scrolls.
FileEditorGeometry KVLayOutFileEditor(int clientWidth, int clientHeight, const KVInsets& display, bool anyPage,
                                      int largestPageWidth, int largestPageHeight, int buttonHeight,
                                      int roomWidth = INT_MAX, int roomHeight = INT_MAX);
