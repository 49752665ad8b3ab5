// How fast the read-all viewer opens on a plug-in's whole memory map (the
// 4631 MTP chip's 18,304 bytes), against the least any Qt hex viewer does
// in the same run: `od` dumping the same bytes, shown in a bare dialog with
// one QPlainTextEdit.
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include <stdlib.h>

#include "omniburn/core/ReadAllText.h"
#include "omniburn/ui/ReadAllDlg.h"

namespace {

constexpr uint32_t kRegionLength = 18304;
constexpr int kRounds = 7;

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Shows the dialog and paints it once, as opening it on a screen does.
void ShowAndPaint(QDialog& dialog) {
    dialog.show();
    QCoreApplication::processEvents();
    dialog.repaint();
    dialog.close();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    std::vector<uint8_t> bytes(kRegionLength);
    for (uint32_t i = 0; i < kRegionLength; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    const QString file = folder.filePath(QStringLiteral("region.bin"));
    std::ofstream(file.toStdString(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    __SKVMemoryMapEntry map[1] = {};
    std::strcpy(map[0].name, "Firmware Code");
    map[0].length = kRegionLength;
    const uint8_t* buffers[1] = {bytes.data()};

    double ours = 1e9, reference = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        ours = std::min(ours, Seconds([&] {
            CKVReadAllDlg viewer(ReadAllSections(map, 1, buffers));
            ShowAndPaint(viewer);
        }));
        reference = std::min(reference, Seconds([&] {
            QProcess od;
            od.start(QStringLiteral("od"), {QStringLiteral("-A"), QStringLiteral("x"), QStringLiteral("-t"),
                                            QStringLiteral("x1"), QStringLiteral("-v"), file});
            if (!od.waitForFinished() || od.exitCode() != 0) {
                std::fprintf(stderr, "read_all_viewer_bench: od failed\n");
                std::exit(1);
            }
            QDialog dialog;
            auto* box = new QPlainTextEdit(&dialog);
            (new QVBoxLayout(&dialog))->addWidget(box);
            box->setPlainText(QString::fromLatin1(od.readAllStandardOutput()));
            ShowAndPaint(dialog);
        }));
    }
    std::printf("Read-all viewer on one region of %u bytes, best of %d rounds\n", kRegionLength, kRounds);
    std::printf("viewer     ours %7.3f s  %-34s %7.3f s  ratio %.2f (goal <= 3, and well under 1 s)\n", ours,
                "od -t x1 into a bare QPlainTextEdit", reference, ours / reference);
    return 0;
}
