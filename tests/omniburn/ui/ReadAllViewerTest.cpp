// The read-all viewer: one section per region with the core's texts, dump
// boxes of min(20 x lines + 20, 500) pixels, and the page moved by lines,
// pages, the thumb and the wheel.
#include <QScrollBar>
#include <QWheelEvent>

#include <cstring>

#include "omniburn/ui/ReadAllDlg.h"
#include "tests/omniburn/ui/UiFixture.h"

namespace {

using ::testing::ElementsAre;

// Sections for regions of these lengths, bytes counting from 0.
std::vector<ReadAllSection> Sections(const std::vector<std::pair<std::string, uint32_t>>& regions) {
    std::vector<__SKVMemoryMapEntry> map;
    std::vector<std::vector<uint8_t>> bytes;
    uint32_t start = 0x100;
    for (const auto& [name, length] : regions) {
        __SKVMemoryMapEntry entry{};
        std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name));
        entry.start = start;
        entry.length = length;
        map.push_back(entry);
        std::vector<uint8_t> data(length);
        for (uint32_t k = 0; k < length; ++k) data[k] = static_cast<uint8_t>(k);
        bytes.push_back(std::move(data));
        start += length;
    }
    std::vector<const uint8_t*> buffers;
    for (const auto& b : bytes) buffers.push_back(b.data());
    return ReadAllSections(map.data(), static_cast<int>(map.size()), buffers.data());
}

// Sends one wheel turn; whether the target took it (an ignored one goes on
// to the parent when it comes from the mouse).
bool Wheel(QWidget* target, int delta) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QApplication::sendEvent(target, &event);
    return event.isAccepted();
}

class ReadAllViewer : public UiTest {};

TEST_F(ReadAllViewer, ShowsEachRegionsLabelsAndDump) {
    CKVReadAllDlg viewer(Sections({{"Firmware Code", 20}, {"Trim", 4096}}));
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

    const std::vector<QPlainTextEdit*>& boxes = page->DumpBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->toPlainText().toStdString(),
              "0x00000100  00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F \n"
              "0x00000110  10 11 12 13 ");
    EXPECT_EQ(boxes[0]->height(), 40);
    EXPECT_EQ(boxes[1]->height(), 500);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(boxes[0]->verticalScrollBar()->maximum(), 0) << "both lines show without scrolling";
    EXPECT_GT(boxes[1]->verticalScrollBar()->maximum(), 0) << "the long region scrolls in its own box";
    EXPECT_EQ(boxes[1]->document()->blockCount(), 256);
    EXPECT_TRUE(boxes[0]->isReadOnly());
    EXPECT_EQ(boxes[0]->objectName(), "3000");
    EXPECT_EQ(boxes[1]->objectName(), "3001");
    EXPECT_TRUE(QFontInfo(boxes[0]->font()).fixedPitch());

    // 20 + four labels of 25 + the box + 30, twice.
    const int height = 20 + (100 + 40 + 30) + (100 + 500 + 30);
    EXPECT_EQ(page->ContentHeight(), std::max(height, viewer.height()));
    EXPECT_EQ(page->TitleLabels()[1]->y(), 20 + 100 + 40 + 30);
    EXPECT_EQ(boxes[1]->y(), 20 + 170 + 100);
    EXPECT_EQ(viewer.ScrollBar()->maximum(), page->ContentHeight() - viewer.height());
}

TEST_F(ReadAllViewer, WithoutRegionsThePageIsEmptyAndDoesNotScroll) {
    CKVReadAllDlg viewer({});
    EXPECT_TRUE(viewer.Page()->DumpBoxes().empty());
    EXPECT_TRUE(viewer.Page()->TitleLabels().empty());
    EXPECT_EQ(viewer.ScrollBar()->minimum(), 0);
    EXPECT_EQ(viewer.ScrollBar()->maximum(), 0);
}

TEST_F(ReadAllViewer, ScrollsByLinesPagesThumbAndWheel) {
    CKVReadAllDlg viewer(Sections({{"A", 4096}, {"B", 4096}, {"C", 4096}}));
    viewer.show();
    QScrollBar* bar = viewer.ScrollBar();
    QLabel* first = viewer.Page()->TitleLabels()[0];
    const int maximum = bar->maximum();
    ASSERT_GT(maximum, 400);

    struct Step {
        std::function<void()> act;
        int position;
    };
    const Step steps[] = {
        {[&] { bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); }, 10},
        {[&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }, 110},
        {[&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }, 100},
        {[&] { Wheel(&viewer, -120); }, 220},
        {[&] { Wheel(&viewer, 120); }, 100},
        {[&] { Wheel(bar, -240); }, 340},
        {[&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); }, 240},
        {[&] { Wheel(&viewer, 1200); }, 0},
        {[&] { bar->triggerAction(QAbstractSlider::SliderSingleStepSub); }, 0},
        {[&] { Wheel(&viewer, -100000); }, maximum},
        {[&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }, maximum},
    };
    EXPECT_FALSE(Wheel(viewer.Page(), -120)) << "the page leaves the wheel to the viewer";
    EXPECT_EQ(viewer.Position(), 0);
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].act();
        EXPECT_EQ(viewer.Position(), steps[i].position) << "step " << i;
        EXPECT_EQ(first->y(), 20 - steps[i].position) << "step " << i;
    }

    // Dragging the thumb moves the page only when it is let go.
    bar->setValue(0);
    bar->setSliderDown(true);
    bar->setSliderPosition(300);
    EXPECT_EQ(viewer.Position(), 0);
    bar->setSliderDown(false);
    EXPECT_EQ(viewer.Position(), 300);
    EXPECT_EQ(first->y(), -280);
}

TEST_F(ReadAllViewer, AClickGivesThePageTheFocus) {
    CKVReadAllDlg viewer(Sections({{"A", 16}}));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTest::mouseClick(viewer.Page(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(viewer.Page()->hasFocus());
}

TEST_F(WindowTest, ReadOpensTheViewerOnWhatThePlugInRead) {
    Product("Chip", "MemoryMap=Code:0x40:20\n");
    Open();
    Choose("Chip");
    std::string dump;
    modals.Expect([&](QWidget* dialog) {
        auto* viewer = static_cast<CKVReadAllDlg*>(dialog);
        dump = viewer->Page()->DumpBoxes().at(0)->toPlainText().toStdString();
        viewer->accept();
    });
    Click(Page().ReadButton());
    WaitIdle();
    EXPECT_EQ(dump,
              "0x00000040  40 41 42 43 44 45 46 47  48 49 4A 4B 4C 4D 4E 4F \n"
              "0x00000050  50 51 52 53 ");
    EXPECT_EQ(Status(), "Read successfully");
}

TEST_F(WindowTest, ReadWithAnEmptyMapOpensAnEmptyViewer) {
    Product("Chip", "MemoryMap=\n");
    Open();
    Choose("Chip");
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
