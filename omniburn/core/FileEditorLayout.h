#pragma once
// Where the file editor puts its tab control, its pages and its Load and
// Save buttons: the tab control's display area takes the size of the
// largest page, a strip of 60 pixels below it holds the buttons.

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
    KVRect pages;  // every page window, over the tab control's display area
    KVRect load;
    KVRect save;
};

enum : int {
    KV_EDITOR_BUTTON_STRIP = 60,
    KV_EDITOR_SPACING = 5,
};

// The layout for a dialog whose client area starts as clientWidth x
// clientHeight, with the tab control filling it. Without any page the
// display area keeps its size.
FileEditorGeometry KVLayOutFileEditor(int clientWidth, int clientHeight, const KVInsets& display, bool anyPage,
                                      int largestPageWidth, int largestPageHeight, int buttonHeight);
