// Pictures of the window through a shift's moments, for scripts/screenshot:
// the demo workspace's 912x on a bench that takes wire time, in a folder of
// its own (the demo bench's chip stays as it is), the window in station
// mode. The product chosen and the sample loaded (ready.png); a Program a
// few seconds in (running.png) and passed (pass.png); a second Program with
// the board pulled out halfway, taken when the failure's box comes
// (failed.png, and the box itself as failed-box.png); the log pane of all
// that (log.png).
//   omniburn_scene_grab OUTPUT-FOLDER [SUFFIX]
// SUFFIX goes before ".png" ("@2x" for the pictures at QT_SCALE_FACTOR=2).
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "omniburn/ui/JobResultArea.h"
#include "omniburn/ui/OmniburnApp.h"
#include "omniburn/ui/OmniburnDlg.h"
#include "omniburn/ui/OmniburnMainDlg.h"
#include "shared/common/TextConvert.h"
#include "tests/omniburn/ui/ModalDriver.h"
#include "tests/support/DemoWorkspace.h"
#include "tests/support/TempDir.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets the window paint what it shows now.
void Settle() { WaitFor([] { return false; }, 300); }

int Fail(const char* what) {
    std::fprintf(stderr, "omniburn_scene_grab: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER [SUFFIX]\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString suffix = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto picture = [&](const char* name) { return out + QLatin1Char('/') + QLatin1String(name) + suffix + ".png"; };
    TempDir dir;
    const std::string bin = OMNIBURN_BIN_DIR;
    const std::string workspace = KVCopyDemoWorkspace(dir);
    setenv("HUBLANE_CONFIG",
           dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" + bin + "/libBenchsim.so\nLog=hublane.log\n").c_str(), 1);
    setenv("BENCHSIM_CONFIG",
           dir.Write("Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\nTiming=wire\n"
                                     "[Board0]\nChip=912x\nState=chip.state\nDevice=board0.device\n")
               .c_str(),
           1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(dir.File("config")));

    COmniburnApp app(argc, argv);
    ModalDriver modals;
    COmniburnDlg window(KVToWide(workspace), KVToWide(dir.Write("Omniburn.ini", "")));
    window.SetStationMode(true, false);
    window.resize(900, window.height());
    window.show();
    if (!window.IsConnected()) return Fail("the bench's board 0 did not connect");

    COmniburnMainDlg& page = *window.MainPage();
    const int product = page.ProductCombo()->findText(QStringLiteral("AC912x OTP"));
    if (product < 0) return Fail("the demo workspace has no product \"AC912x OTP\"");
    page.ProductCombo()->setCurrentIndex(product);
    emit page.ProductCombo()->activated(product);
    page.OperatorEdit()->setText(QStringLiteral("Ana"));
    page.LotEdit()->setText(QStringLiteral("L2025-031"));
    page.WorkOrderEdit()->setText(QStringLiteral("WO-7781"));
    modals.ExpectFile(workspace + "/samples/AC912x.qmf");
    page.LoadButton()->click();
    Settle();
    window.grab().save(picture("ready"));

    page.ProgramButton()->click();
    if (!page.Host().IsBusy()) return Fail("Program did not start");
    WaitFor([&] { return page.Host().Job().elapsed >= std::chrono::seconds(3); }, 10000);
    Settle();  // the window's clock catches up
    window.grab().save(picture("running"));
    if (!WaitFor([&] { return !page.Host().IsBusy(); }, 30000)) return Fail("Program did not end");
    if (page.ResultArea()->Job().phase != JobPhase::Passed) return Fail("Program did not pass");
    Settle();
    window.grab().save(picture("pass"));

    // The second Program goes to the chip's other block; the operator pulls the board halfway.
    bool grabbed = false;
    modals.Expect([&](QWidget* box) {
        box->grab().save(picture("failed-box"));
        // The window as the operator sees it beside the box: FAIL, and the board gone.
        WaitFor([&] { return !window.IsConnected(); }, 5000);
        Settle();
        window.grab().save(picture("failed"));
        grabbed = true;
        static_cast<QDialog*>(box)->accept();
    });
    page.ProgramButton()->click();
    WaitFor([&] { return page.Host().Job().elapsed >= std::chrono::seconds(2); }, 10000);
    QFile::remove(QString::fromStdString(dir.File("board0.device")));
    if (!WaitFor([&] { return !page.Host().IsBusy(); }, 20000)) return Fail("Program did not end");
    WaitFor([&] { return !window.IsConnected(); }, 5000);
    Settle();
    if (!grabbed) window.grab().save(picture("failed"));
    // The log with room for the whole shift's lines.
    window.resizeDocks({window.LogDock()}, {window.height() / 2}, Qt::Vertical);
    Settle();
    window.LogDock()->grab().save(picture("log"));
    window.close();
    return 0;
}
