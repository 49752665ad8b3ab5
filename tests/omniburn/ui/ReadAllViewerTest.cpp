// The read-all viewer: one section per region with the core's texts, dump
// boxes of min(20 x lines + 20, 500) pixels (more where the font's lines are
// taller) in a font measured monospaced that paint their lines from the
// bytes, the page moved by lines, pages, the thumb and the wheel (over the
// boxes too), a box moved by its bar and keys, copies of lines, of a region
// and of everything, and Close.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstring>
#include <deque>

#include "omniburn/ui/ReadAllDlg.h"
#include "tests/omniburn/cli/CliRun.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

using ::testing::ElementsAre;

// Regions of these lengths from 0x100 on, back to back, their bytes
// counting from 0; the sections point into the bytes kept here.
struct Regions {
    // Lays out the map, fills the bytes and builds the sections in one pass. The map and the
    // pointer array end with the constructor; the bytes must live as long as the sections, so a
    // Regions object has to outlive any viewer that shows it.
    explicit Regions(const std::vector<std::pair<std::string, uint32_t>>& regions) {
        std::vector<__SKVMemoryMapEntry> map;
        std::vector<const uint8_t*> buffers;
        uint32_t start = 0x100;
        for (const auto& [name, length] : regions) {
            __SKVMemoryMapEntry entry{};
            // The entry starts zeroed, so a short name is followed by zeros, and the minimum keeps
            // a long name from running past the field.
            std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name));
            entry.start = start;
            entry.length = length;
            map.push_back(entry);
            std::vector<uint8_t>& data = bytes.emplace_back(length);
            // The cast wraps the value every 256 bytes. A byte therefore gives the low part of its
            // offset in the region, not of its address: the region at 0x114 also begins with 00.
            for (uint32_t k = 0; k < length; ++k) data[k] = static_cast<uint8_t>(k);
            buffers.push_back(data.data());
            // Each region starts where the one before it ends: after 20 bytes from 0x100 the next
            // start is 0x114.
            start += length;
        }
        sections = ReadAllSections(map.data(), static_cast<int>(map.size()), buffers.data());
    }
    // A deque does not move its elements when it grows at the end, so the reference to the newest
    // vector and the pointers to earlier ones stay valid.
    std::deque<std::vector<uint8_t>> bytes;
    std::vector<ReadAllSection> sections;
};

// Sends one wheel turn; whether the target took it (an ignored one goes on
// to the parent when it comes from the mouse).
bool Wheel(QWidget* target, int delta) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Cleared before sending, so that a true result can only come from the event having been
    // accepted on its way.
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

// A click on line `line` of the lines in view.
void ClickLine(CKVReadAllDumpBox* box, int line, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(box->viewport(), Qt::LeftButton, modifiers,
                      QPoint(5, line * box->LineHeight() + box->LineHeight() / 2));
}

std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }

class ReadAllViewer : public UiTest {};

TEST_F(ReadAllViewer, ShowsEachRegionsLabelsAndDump) {
    // 20 bytes make one full line and one of four bytes; 4096 bytes make 256 full lines.
    Regions regions({{"Firmware Code", 20}, {"Trim", 4096}});
    CKVReadAllDlg viewer(regions.sections);
    EXPECT_EQ(viewer.windowTitle(), "Omniburn - Read");
    CKVReadAllMemInfoDlg* page = viewer.Page();
    auto texts = [](const std::vector<QLabel*>& labels) {
        return Texts(static_cast<int>(labels.size()), [&](int i) { return labels[i]->text(); });
    };
    EXPECT_THAT(texts(page->TitleLabels()), ElementsAre("Block 0", "Block 1"));
    EXPECT_THAT(texts(page->NameLabels()), ElementsAre("Name: Firmware Code", "Name: Trim"));
    EXPECT_THAT(texts(page->StartLabels()),
                ElementsAre("Start address: 0x00000100 (256)", "Start address: 0x00000114 (276)"));
    EXPECT_THAT(texts(page->LengthLabels()),
                ElementsAre("Length: 0x00000014 (20) bytes", "Length: 0x00001000 (4096) bytes"));

    const std::vector<CKVReadAllDumpBox*>& boxes = page->DumpBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Lines are joined with a line break, but none follows the last one. The short line ends after
    // its four bytes and is not padded to full width.
    EXPECT_EQ(boxes[0]->Text().toStdString(),
              "0x00000100  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \n"
              "0x00000110  10 11 12 13 ");
    // The nominal heights (20 pixels a line), or more where this font's lines need it.
    EXPECT_GE(boxes[0]->height(), 40);
    EXPECT_GE(boxes[1]->height(), 500);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(boxes[0]->verticalScrollBar()->maximum(), 0) << "both lines show without scrolling";
    EXPECT_GT(boxes[1]->verticalScrollBar()->maximum(), 0) << "the long region scrolls in its own box";
    EXPECT_EQ(boxes[1]->LineCount(), 256);
    // The last line begins at offset 255 x 16 = 0xFF0, so its address is 0x114 + 0xFF0 = 0x1104,
    // while its bytes follow the offset and begin with F0.
    EXPECT_EQ(boxes[1]->LineText(255).toStdString(),
              "0x00001104  F0 F1 F2 F3 F4 F5 F6 F7  F8 F9 FA FB FC FD FE FF ");
    EXPECT_EQ(boxes[0]->objectName(), "3000");
    EXPECT_EQ(boxes[1]->objectName(), "3001");
    // Monospaced as measured: fontconfig's flag is not always right.
    const QFontMetricsF metrics(boxes[0]->font());
    // These characters all occur in a dump line. Each must be exactly as wide as '0', otherwise
    // the columns would not line up.
    for (const QChar c : QStringLiteral("x1 ABCDEF"))
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(c), metrics.horizontalAdvance(QLatin1Char('0'))) << c.toLatin1();

    // 20 + four labels (25 pixels, or the label font's taller line) + the box + 30, twice.
    const int label = page->TitleLabels()[0]->height();
    EXPECT_GE(label, 25);
    EXPECT_GE(label, QFontMetrics(page->TitleLabels()[0]->font()).height());
    // Built from measured heights, so the sums hold for any font. With labels of 25 pixels and
    // boxes of 40 and 500, first is 170, the second title sits at y 190, the second box at 290,
    // and the height is 820.
    const int first = 4 * label + boxes[0]->height() + 30;
    const int height = 20 + first + 4 * label + boxes[1]->height() + 30;
    // The content never counts as shorter than the page, so the bar's range below becomes 0 and
    // not negative when everything fits. A content of 820 on a page of 600 gives a range of 220.
    EXPECT_EQ(page->ContentHeight(), std::max(height, page->height()));
    EXPECT_EQ(page->TitleLabels()[1]->y(), 20 + first);
    EXPECT_EQ(boxes[1]->y(), 20 + first + 4 * label);
    EXPECT_EQ(viewer.ScrollBar()->maximum(), page->ContentHeight() - page->height());
    EXPECT_EQ(viewer.ScrollBar()->height(), page->height());
    EXPECT_LE(page->height() + viewer.CloseButton()->height(), viewer.height()) << "the buttons sit below the page";
    EXPECT_GE(viewer.CloseButton()->y(), page->height());
}

TEST_F(ReadAllViewer, WithoutRegionsThePageIsEmptyAndDoesNotScroll) {
    const std::vector<ReadAllSection> none;
    CKVReadAllDlg viewer(none);
    EXPECT_TRUE(viewer.Page()->DumpBoxes().empty());
    EXPECT_TRUE(viewer.Page()->TitleLabels().empty());
    EXPECT_EQ(viewer.ScrollBar()->minimum(), 0);
    EXPECT_EQ(viewer.ScrollBar()->maximum(), 0);
}

// The page alone moves, whatever the wheel turns over: the viewer, its
// bar, a dump box or the box's own bar.
TEST_F(ReadAllViewer, ScrollsByLinesPagesThumbAndWheel) {
    Regions regions({{"A", 4096}, {"B", 4096}, {"C", 4096}});
    CKVReadAllDlg viewer(regions.sections);
    viewer.show();
    QScrollBar* bar = viewer.ScrollBar();
    QLabel* first = viewer.Page()->TitleLabels()[0];
    CKVReadAllDumpBox* box = viewer.Page()->DumpBoxes()[0];
    const int maximum = bar->maximum();
    // The steps below go as far as 360 before they run to an end on purpose; a shorter range would
    // clamp them earlier and spoil the expected numbers.
    ASSERT_GT(maximum, 400);

    struct Step {
        std::function<void()> act;
        int position;
    };
    // Each position builds on the step before, so adding or moving a step changes all the later
    // numbers up to the next clamp. A single step is 10 pixels, a page step 100, and the wheel
    // moves one pixel per unit of delta, downwards when negative. From 100, a turn of -120 gives
    // 220, and 120 goes back to 100. At 360, a turn of 1200 stops at 0.
    const Step steps[] = {
        {[&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 10},
        {[&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }, 110},
        {[&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }, 100},
        {[&] { Wheel(&viewer, -120); }, 220},
        {[&] { Wheel(&viewer, 120); }, 100},
        {[&] { Wheel(bar, -240); }, 340},
        {[&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }, 240},
        {[&] { Wheel(box->viewport(), -120); }, 360},
        {[&] { Wheel(box->verticalScrollBar(), 120); }, 240},
        {[&] { Wheel(box, -120); }, 360},
        {[&] { Wheel(&viewer, 1200); }, 0},
        {[&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }, 0},
        {[&] { Wheel(&viewer, -100000); }, maximum},
        {[&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }, maximum},
    };
    // Tried before the steps, while the page is still at the top, because an ignored turn must
    // leave the position at 0 for the first step to count from.
    EXPECT_FALSE(Wheel(viewer.Page(), -120)) << "the page leaves the wheel to the viewer";
    EXPECT_EQ(viewer.Position(), 0);
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(viewer.Position(), steps[i].position) << "step " << i;
        // The first title sits at y 20 when the page is at the top and moves up by the position:
        // at 340 its y is -320.
        EXPECT_EQ(first->y(), 20 - steps[i].position) << "step " << i;
        EXPECT_EQ(box->FirstVisibleLine(), 0) << "step " << i << ": the box stays where it was";
    }

    // Dragging the thumb moves the page only when it is let go.
    bar->setValue(0);
    // Stands in for holding the thumb with the mouse. While it is down, the new slider position is
    // only remembered; releasing it makes QAbstractSlider apply that position as the value, and
    // only then does the page follow.
    bar->setSliderDown(true);
    bar->setSliderPosition(300);
    EXPECT_EQ(viewer.Position(), 0);
    bar->setSliderDown(false);
    EXPECT_EQ(viewer.Position(), 300);
    EXPECT_EQ(first->y(), -280);
}

TEST_F(ReadAllViewer, ABoxMovesByItsBarAndKeys) {
    Regions regions({{"A", 4096}});
    CKVReadAllDlg viewer(regions.sections);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    CKVReadAllDumpBox* box = viewer.Page()->DumpBoxes()[0];
    // How many lines fit depends on the font, so the expectations below are written in terms of
    // this count.
    const int visible = box->VisibleLines();
    ASSERT_GT(visible, 10);
    // The bar counts lines and ends where the last line is at the bottom of the box: with 24 lines
    // visible its maximum is 232.
    EXPECT_EQ(box->verticalScrollBar()->maximum(), 256 - visible);
    struct Step {
        Qt::Key key;
        int first;
    };
    // Each key continues from the line the previous one left. With 24 lines visible the first line
    // goes 1, 25, 24, 232, 232, 0, 0; the repeated values show that Page Down at the end and Up at
    // the start do nothing.
    for (const Step& step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_PageDown, 1 + visible}, Step{Qt::Key_Up, visible},
                             Step{Qt::Key_End, 256 - visible}, Step{Qt::Key_PageDown, 256 - visible},
                             Step{Qt::Key_Home, 0}, Step{Qt::Key_Up, 0}}) {
        QTest::keyClick(box, step.key);
        EXPECT_EQ(box->FirstVisibleLine(), step.first) << step.key;
    }
    box->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(box->FirstVisibleLine(), visible);
    EXPECT_EQ(viewer.Position(), 0) << "the page stays";
}

TEST_F(ReadAllViewer, CopiesSelectedLinesARegionAndEverything) {
    Regions regions({{"A", 20}, {"B", 4096}});
    CKVReadAllDlg viewer(regions.sections);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    CKVReadAllDumpBox* box = viewer.Page()->DumpBoxes()[1];

    // Emptied first, so that text left over from earlier cannot pass for a copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), ReadAllSectionText(regions.sections[1])) << "without a selection: the region";

    box->verticalScrollBar()->setValue(10);
    ClickLine(box, 2);
    ClickLine(box, 4, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), ReadAllLines(regions.sections[1], 12, 3));
    EXPECT_EQ(Clipboard(), "0x000001D4  C0 C1 C2 C3 C4 C5 C6 C7  C8 C9 CA CB CC CD CE CF \n"
                           "0x000001E4  D0 D1 D2 D3 D4 D5 D6 D7  D8 D9 DA DB DC DD DE DF \n"
                           "0x000001F4  E0 E1 E2 E3 E4 E5 E6 E7  E8 E9 EA EB EC ED EE EF \n");

    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), ReadAllLines(regions.sections[1], 0, 256));

    // All lines are still selected here, yet the result is the region's text, so this call does
    // not depend on the selection.
    box->CopyRegion();
    EXPECT_EQ(Clipboard(), ReadAllSectionText(regions.sections[1]));
    QTest::mouseClick(viewer.CopyAllButton(), Qt::LeftButton);
    EXPECT_EQ(Clipboard(), ReadAllPlainText(regions.sections));
    EXPECT_TRUE(viewer.isVisible()) << "copying leaves the viewer open";
}

TEST_F(ReadAllViewer, CloseClosesIt) {
    Regions regions({{"A", 16}});
    CKVReadAllDlg viewer(regions.sections);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(viewer.CloseButton()->text(), "&Close");
    QTest::mouseClick(viewer.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_EQ(viewer.result(), QDialog::Accepted);
}

TEST_F(ReadAllViewer, AClickGivesThePageTheFocus) {
    Regions regions({{"A", 16}});
    CKVReadAllDlg viewer(regions.sections);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The point lies above the first title, which starts at y 20, so it falls on the bare page and
    // not on a label or box.
    QTest::mouseClick(viewer.Page(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(viewer.Page()->hasFocus());
}

// A smoke check only, with a bound far above what it takes; the time the
// viewer takes is measured by bench/read_all_viewer_bench.
TEST_F(ReadAllViewer, SixteenMiBOpenAtOnce) {
    Regions regions({{"Firmware Code", 16 << 20}});
    QElapsedTimer clock;
    clock.start();
    CKVReadAllDlg viewer(regions.sections);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // repaint() draws at once instead of queuing the work, so the painting falls within the
    // measured time.
    viewer.repaint();
    EXPECT_LT(clock.elapsed(), 5000);
    CKVReadAllDumpBox* box = viewer.Page()->DumpBoxes()[0];
    EXPECT_EQ(box->LineCount(), 1 << 20);
    EXPECT_EQ(box->height(), 500);
    QTest::keyClick(box, Qt::Key_End);
    // 16 MiB at 16 bytes a line make 1 << 20 lines. After End, the first visible line plus the
    // visible count must reach exactly that number.
    EXPECT_EQ(box->FirstVisibleLine() + box->VisibleLines(), 1 << 20);
    // The last line's offset is 0xFFFFF0; added to the start 0x100 this gives 0x010000F0.
    EXPECT_EQ(box->LineText((1 << 20) - 1).toStdString(),
              "0x010000F0  F0 F1 F2 F3 F4 F5 F6 F7  F8 F9 FA FB FC FD FE FF ");
}

TEST_F(WindowTest, ReadOpensTheViewerOnWhatThePlugInRead) {
    // The map entry gives name, start and length, the length here in decimal: 20 bytes from 0x40
    // fill one line and four bytes of the next.
    Product("Chip", "MemoryMap=Code:0x40:20\n");
    Open();
    Choose("Chip");
    std::string dump;
    // The viewer has to be looked at and accepted in here, while the read is waiting on it. The
    // text is copied out, so the checks afterwards do not touch the dialog.
    modals.Expect([&](QWidget* dialog) {
        auto* viewer = static_cast<CKVReadAllDlg*>(dialog);
        dump = viewer->Page()->DumpBoxes().at(0)->Text().toStdString();
        viewer->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    EXPECT_EQ(dump,
              "0x00000040  40 41 42 43 44 45 46 47  48 49 4A 4B 4C 4D 4E 4F \n"
              "0x00000050  50 51 52 53 ");
    EXPECT_EQ(Status(), "Read successfully");
}

// Each region's text in the viewer, as Copy gives it, is that region's part
// of what `omniburn-cli read` prints for the same chip.
TEST_F(WindowTest, TheViewersTextOfARegionIsThatOfOmniburnCliRead) {
    Product("Chip", "MemoryMap=Firmware Code:0x40:20;Trim:0x1000:300;Empty:0x2000:0\n");
    const CliResult cli = RunCli({"-w", workspace, "read", "-p", "Chip"}, dir.Path().string());
    ASSERT_EQ(cli.status, 0) << cli.err;
    const std::string suffix = "\nRead successfully\n";
    // Checked first because the subtraction in the next line is unsigned: with output shorter than
    // the suffix it would wrap round to a huge position.
    ASSERT_GE(cli.out.size(), suffix.size());
    ASSERT_EQ(cli.out.substr(cli.out.size() - suffix.size()), suffix);

    Open();
    Choose("Chip");
    std::string copied;
    modals.Expect([&](QWidget* dialog) {
        auto* viewer = static_cast<CKVReadAllDlg*>(dialog);
        for (CKVReadAllDumpBox* box : viewer->Page()->DumpBoxes()) {
            // Cleared for each box, so that a copy that did nothing would add only a line break
            // and not repeat the region before it.
            QApplication::clipboard()->clear();
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            copied += Clipboard() + "\n";
        }
        viewer->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    // The + 1 keeps the suffix's leading line break, because the loop above adds one after every
    // region, including the last. The zero-length region takes part in the comparison as well.
    EXPECT_EQ(copied, cli.out.substr(0, cli.out.size() - suffix.size() + 1));
    EXPECT_EQ(Status(), "Read successfully");
}

TEST_F(WindowTest, ReadWithAnEmptyMapOpensAnEmptyViewer) {
    Product("Chip", "MemoryMap=\n");
    Open();
    Choose("Chip");
    // Both start at -1, a value the viewer cannot give, so the checks for 0 fail if the lambda
    // never runs.
    int boxes = -1, range = -1;
    modals.Expect([&](QWidget* dialog) {
        auto* viewer = static_cast<CKVReadAllDlg*>(dialog);
        boxes = static_cast<int>(viewer->Page()->DumpBoxes().size());
        range = viewer->ScrollBar()->maximum();
        viewer->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(range, 0);
    EXPECT_EQ(Status(), "Read successfully");
}

}  // namespace
