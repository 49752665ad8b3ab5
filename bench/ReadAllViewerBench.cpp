// How fast and how small the read-all viewer opens on one region of 1, 16
// and 64 MiB, in one process against the least any viewer that paints only
// what is visible does in the same run: a bare dialog of the same size with
// one scroll area that formats the rows in view from the same bytes. Both
// open, show and paint once per round, interleaved; the time is from
// construction to the end of the first paint, the memory the peak resident
// growth while opening, the bytes read included. The viewer's whole text is
// checked once per size against lines formatted here with printf, and the
// rows both show against the same.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <stdlib.h>

#include "bench/BenchSupport.h"
#include "omniburn/core/status/ReadAllText.h"
#include "omniburn/ui/ReadAllDlg.h"

namespace {

constexpr int kRounds = 11;

// The resident size now, and the peak since the last reset, in MiB.
double Resident(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024;
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Dump line `line` as printf makes it, independently of omniburn/core.
std::string PrintedLine(uint32_t start, const std::vector<uint8_t>& bytes, size_t line) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X  ", unsigned(start + line * 16));
    std::string out = text;
    for (size_t k = line * 16; k < bytes.size() && k < line * 16 + 16; ++k) {
        std::snprintf(text, sizeof text, "%02X ", bytes[k]);
        out += text;
        if (k % 16 == 7) out += ' ';
    }
    return out;
}

// The least a viewer that paints only what is visible does.
class BareDump : public QAbstractScrollArea {
public:
    BareDump(uint32_t start, const std::vector<uint8_t>& bytes, QWidget* parent)
        : QAbstractScrollArea(parent), m_start(start), m_bytes(bytes) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(11);
        viewport()->setFont(font);
        m_lineHeight = QFontMetrics(font).height();
        verticalScrollBar()->setRange(0, int((bytes.size() + 15) / 16));
    }
    std::string Shown() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().base());
        const size_t first = size_t(verticalScrollBar()->value());
        const size_t lines = (m_bytes.size() + 15) / 16;
        m_shown.clear();
        for (size_t line = first; line < lines && int(line - first) * m_lineHeight < viewport()->height(); ++line) {
            QString text = QString::asprintf("0x%08X  ", unsigned(m_start + line * 16));
            for (size_t k = line * 16; k < m_bytes.size() && k < line * 16 + 16; ++k)
                text += QString::asprintf(k % 16 == 7 ? "%02X  " : "%02X ", m_bytes[k]);
            painter.drawText(0, int(line - first) * m_lineHeight + m_lineHeight, text);
            m_shown += text.toStdString() + "\n";
        }
    }

private:
    uint32_t m_start;
    const std::vector<uint8_t>& m_bytes;
    int m_lineHeight;
    std::string m_shown;
};

// Shows the dialog and paints it once, as opening it on a screen does.
void ShowAndPaint(QDialog& dialog) {
    dialog.show();
    QCoreApplication::processEvents();
    dialog.repaint();
}

struct Opening {
    double seconds;
    double growthMiB;  // peak resident growth while opening
};

Opening Measure(const std::function<void()>& open) {
    const double before = Resident("VmRSS:");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    open();
    Opening opening;
    opening.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    opening.growthMiB = Resident("VmHWM:") - before;
    return opening;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    bench::PrintLoad();
    std::printf("Read-all viewer on one region, in-process, median (min-max) of %d interleaved openings against a\n"
                "bare dialog painting the rows in view; memory: the bytes read plus the peak growth while opening;\n"
                "the goals are the viewer's own (100 ms, twice the bytes read)\n",
                kRounds);
    for (const size_t mib : {1, 16, 64}) {
        const uint32_t size = uint32_t(mib << 20);
        const uint32_t start = 0x10000000;
        const double before = Resident("VmRSS:");
        std::vector<uint8_t> bytes(size);
        for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
        const double bytesMiB = Resident("VmRSS:") - before;
        __SKVMemoryMapEntry map[1] = {};
        std::strcpy(map[0].name, "Firmware Code");
        map[0].start = start;
        map[0].length = size;
        const uint8_t* buffers[1] = {bytes.data()};
        const std::vector<ReadAllSection> sections = ReadAllSections(map, 1, buffers);

        // What the viewer shows, every line of it, once.
        {
            CKVReadAllDlg viewer(sections);
            ShowAndPaint(viewer);
            CKVReadAllMemInfoDlg* page = viewer.Page();
            char labels[96];
            std::snprintf(labels, sizeof labels, "Start address: 0x%08X (%u)|Length: 0x%08X (%u) bytes", start, start,
                          size, size);
            const std::string shown = page->NameLabels().at(0)->text().toStdString() + "|" +
                                      page->StartLabels().at(0)->text().toStdString() + "|" +
                                      page->LengthLabels().at(0)->text().toStdString();
            if (shown != std::string("Name: Firmware Code|") + labels) bench::Fail("the viewer's labels: %s", shown.c_str());
            CKVReadAllDumpBox* box = page->DumpBoxes().at(0);
            if (box->LineCount() != int(size / 16)) bench::Fail("the viewer has %d lines", box->LineCount());
            for (int line = 0; line < box->LineCount(); ++line)
                if (box->LineText(line).toStdString() != PrintedLine(start, bytes, size_t(line)))
                    bench::Fail("line %d of %zu MiB is wrong", line, mib);
        }
        const QSize viewerSize = CKVReadAllDlg(sections).size();

        std::vector<Opening> ours, reference;
        std::string oursShown, referenceShown;
        const auto openOurs = [&] {
            return Measure([&] {
                CKVReadAllDlg viewer(sections);
                ShowAndPaint(viewer);
                CKVReadAllDumpBox* box = viewer.Page()->DumpBoxes().at(0);
                oursShown.clear();
                for (int line = box->FirstVisibleLine(); line < box->FirstVisibleLine() + box->VisibleLines(); ++line)
                    oursShown += box->LineText(line).toStdString() + "\n";
            });
        };
        const auto openReference = [&] {
            return Measure([&] {
                QDialog dialog;
                dialog.setFixedSize(viewerSize);
                auto* view = new BareDump(start, bytes, &dialog);
                (new QVBoxLayout(&dialog))->addWidget(view);
                ShowAndPaint(dialog);
                referenceShown = view->Shown();
            });
        };
        openOurs();
        openReference();
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                ours.push_back(openOurs());
                reference.push_back(openReference());
            } else {
                reference.push_back(openReference());
                ours.push_back(openOurs());
            }
        }
        for (const std::string* shown : {&oursShown, &referenceShown}) {
            std::string expected;
            for (size_t line = 0; expected.size() < shown->size(); ++line) expected += PrintedLine(start, bytes, line) + "\n";
            if (shown->empty() || *shown != expected) bench::Fail("the rows shown at %zu MiB are wrong", mib);
        }

        std::vector<double> oursTime, referenceTime, oursMemory, referenceMemory;
        for (const Opening& o : ours) {
            oursTime.push_back(o.seconds * 1000);
            oursMemory.push_back(bytesMiB + o.growthMiB);
        }
        for (const Opening& o : reference) {
            referenceTime.push_back(o.seconds * 1000);
            referenceMemory.push_back(bytesMiB + o.growthMiB);
        }
        const std::string label = "viewer " + std::to_string(mib) + " MiB";
        const bench::Stats oursOpen = bench::Summarize(oursTime);
        bench::Line(label + "  open", "ms", oursOpen, "bare lazy dialog", bench::Summarize(referenceTime),
                    "goal <= 100 ms", oursOpen.median <= 100);
        const bench::Stats oursBytes = bench::Summarize(oursMemory);
        bench::Line(label + "  memory", "MiB", oursBytes, "bare lazy dialog", bench::Summarize(referenceMemory),
                    "goal <= 2x the bytes read", oursBytes.median <= 2 * bytesMiB);
    }
    return 0;
}
