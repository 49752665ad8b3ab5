#include "omniburn/core/image/FileEditorLayout.h"

#include <gtest/gtest.h>

namespace {

// The dialog's client area 541 x 336, the display area 4 px in from the
// sides and bottom and 30 px below the top (the tab bar).
const KVInsets kDisplay{4, 30, 4, 4};

TEST(FileEditorLayout, DisplayAreaTakesTheLargestPageWithAStripBelow) {
    const FileEditorGeometry g = KVLayOutFileEditor(541, 336, kDisplay, true, 700, 400, 55);
    EXPECT_EQ(g.pages, (KVRect{4, 30, 700, 400}));
    EXPECT_EQ(g.tab, (KVRect{0, 0, 708, 434}));
    EXPECT_EQ(g.clientWidth, 708);
    EXPECT_EQ(g.clientHeight, 434 + 60);
    // Buttons: a quarter of the tab less 5 wide, 5 below it; Load from the middle + 5.
    EXPECT_EQ(g.load, (KVRect{359, 439, 172, 55}));
    EXPECT_EQ(g.save, (KVRect{536, 439, 172, 55}));
}

TEST(FileEditorLayout, SmallerPageShrinksTheDialog) {
    const FileEditorGeometry g = KVLayOutFileEditor(541, 336, kDisplay, true, 301, 101, 55);
    EXPECT_EQ(g.pages, (KVRect{4, 30, 301, 101}));
    EXPECT_EQ(g.tab, (KVRect{0, 0, 309, 135}));
    EXPECT_EQ(g.clientHeight, 195);
    EXPECT_EQ(g.load.width, 309 / 4 - 5);
    EXPECT_EQ(g.load.x, 309 / 2 + 5);
    EXPECT_EQ(g.save.x, g.load.x + g.load.width + 5);
}

TEST(FileEditorLayout, OnASmallScreenThePagesScrollInsideTheRoomThereIs) {
    // The largest page wants 700 x 900; the screen leaves 600 x 500 for the dialog.
    const FileEditorGeometry g = KVLayOutFileEditor(541, 336, kDisplay, true, 700, 900, 55, 600, 500);
    EXPECT_EQ(g.clientWidth, 600);
    EXPECT_EQ(g.clientHeight, 500);
    EXPECT_EQ(g.content, (KVRect{0, 0, 700, 900}));
    EXPECT_EQ(g.pages, (KVRect{4, 30, 592, 406}));
    EXPECT_EQ(g.tab, (KVRect{0, 0, 600, 440}));
    EXPECT_TRUE(g.Scrolls());
    EXPECT_EQ(g.load.y + g.load.height, 440 + 5 + 55) << "the buttons stay inside the dialog";
    EXPECT_LE(g.save.x + g.save.width, g.clientWidth);

    const FileEditorGeometry roomy = KVLayOutFileEditor(541, 336, kDisplay, true, 700, 400, 55, 2000, 2000);
    EXPECT_FALSE(roomy.Scrolls());
    EXPECT_EQ(roomy.pages, (KVRect{4, 30, 700, 400}));
}

TEST(FileEditorLayout, TheDisplayAreaKeepsAUsableSizeOnTheSmallestScreen) {
    const FileEditorGeometry g = KVLayOutFileEditor(541, 336, kDisplay, true, 700, 900, 55, 50, 50);
    EXPECT_EQ(g.pages.width, KV_EDITOR_SMALLEST_AREA);
    EXPECT_EQ(g.pages.height, KV_EDITOR_SMALLEST_AREA);
    EXPECT_TRUE(g.Scrolls());
}

TEST(FileEditorLayout, WithoutPagesTheDisplayAreaKeepsItsSize) {
    const FileEditorGeometry g = KVLayOutFileEditor(541, 336, kDisplay, false, 0, 0, 55);
    EXPECT_EQ(g.tab, (KVRect{0, 0, 541, 336}));
    EXPECT_EQ(g.pages, (KVRect{4, 30, 533, 302}));
    EXPECT_EQ(g.clientHeight, 396);
}

}  // namespace
