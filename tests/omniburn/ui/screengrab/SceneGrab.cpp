// Pictures of the window in the middle of a chip operation and after it has
// failed, for scripts/screenshot: the demo workspace's 912x on a bench that
// takes wire time, in a folder of its own (the demo bench's chip stays as it
// is). Program runs for a few seconds (running.png); then the board is
// unplugged, and the window is taken again when the plug-in's box comes
// (failed.png, and the box itself as failed-box.png).
//   omniburn_scene_grab OUTPUT-FOLDER
#include <QApplication>
#include <QDir>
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

#include "omniburn/ui/OmniburnApp.h"
#include "omniburn/ui/OmniburnDlg.h"
#include "omniburn/ui/OmniburnMainDlg.h"
#include "shared/common/TextConvert.h"
#include "tests/omniburn/ui/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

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

int Fail(const char* what) {
    std::fprintf(stderr, "omniburn_scene_grab: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    TempDir dir;
    const std::string bin = OMNIBURN_BIN_DIR;
    const std::string workspace = dir.File("workspace");
    fs::copy(bin + "/workspace", workspace, fs::copy_options::recursive);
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
    window.resize(820, 560);
    window.show();
    if (!window.IsConnected()) return Fail("the bench's board 0 did not connect");

    COmniburnMainDlg& page = *window.MainPage();
    const int product = page.ProductCombo()->findText(QStringLiteral("AC912x OTP"));
    if (product < 0) return Fail("the demo workspace has no product \"AC912x OTP\"");
    page.ProductCombo()->setCurrentIndex(product);
    emit page.ProductCombo()->activated(product);
    modals.ExpectFile(workspace + "/samples/AC912x.qmf");
    page.LoadButton()->click();

    page.ProgramButton()->click();
    if (!page.Host().IsBusy()) return Fail("Program did not start");
    WaitFor([&] { return page.Host().Job().elapsed >= std::chrono::seconds(3); }, 10000);
    WaitFor([] { return false; }, 300);  // the window's clock catches up
    window.grab().save(out + QStringLiteral("/running.png"));

    // The operator pulls the board; the failure's box shows over the window that says FAIL.
    bool grabbed = false;
    modals.Expect([&](QWidget* box) {
        window.grab().save(out + QStringLiteral("/failed.png"));
        box->grab().save(out + QStringLiteral("/failed-box.png"));
        grabbed = true;
        static_cast<QDialog*>(box)->accept();
    });
    QFile::remove(QString::fromStdString(dir.File("board0.device")));
    if (!WaitFor([&] { return !page.Host().IsBusy(); }, 20000)) return Fail("Program did not end");
    if (!grabbed) window.grab().save(out + QStringLiteral("/failed.png"));
    window.close();
    return 0;
}
