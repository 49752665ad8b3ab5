#pragma once
// The window's tests: a QApplication on the offscreen platform, per-user
// settings in the test's own folder, a workspace whose products use the
// test plug-in (tests/fixtures/testplugin), and a simulated bench behind the
// real Hublane as board 0.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "omniburn/ui/JobResultArea.h"
#include "omniburn/ui/OmniburnApp.h"
#include "omniburn/ui/OmniburnDlg.h"
#include "omniburn/ui/OmniburnMainDlg.h"
#include "shared/common/TextConvert.h"
#include "tests/omniburn/ui/ModalDriver.h"
#include "tests/support/DemoWorkspace.h"
#include "tests/support/KeepLoaded.h"
#include "tests/support/TempDir.h"

inline const std::string kTestPlugin = OMNIBURN_TEST_BIN_DIR "/fixtures/libTestPlugin.so";
// Product lines (last: they open a section of their own) that give the
// product one file-editor page of one byte, so that File Editor is offered.
inline const std::string kEditorPage = "[File Editor]\nPageProfile=editor.ini\n";

// Processes events until `done` holds or `ms` have passed; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// The texts of `count` items, `text(i)` each.
template <typename Text>
std::vector<std::string> Texts(int count, Text text) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(QString(text(i)).toStdString());
    return texts;
}

// The screen a test's application runs on: its size in device pixels and
// the scale factor (QT_SCALE_FACTOR); a width of 0 is the offscreen
// platform's own screen.
struct TestScreen {
    int width = 0;
    int height = 0;
    double scale = 1;
};

class UiTest : public ::testing::Test {
protected:
    explicit UiTest(const TestScreen& screen = {}) : m_app(StartApplication(m_argc, m_argv, dir, screen)) {
        m_app->setOrganizationName(QStringLiteral("Korvane"));
        m_app->setApplicationName(QStringLiteral("Omniburn"));
        KVInitImageResources();
    }
    ~UiTest() override { EXPECT_TRUE(modals.Unexpected().empty()) << modals.Unexpected().front(); }

    TempDir dir;

private:
    // The offscreen platform with the test's screen, and per-user settings
    // in the test's folder, before the application starts.
    static QApplication* StartApplication(int& argc, char** argv, const TempDir& folder, const TestScreen& screen) {
        std::string platform = "offscreen";
        if (screen.width > 0) {
            platform += ":configfile=" +
                        folder.Write("screen.json", "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": " +
                                                        std::to_string(screen.width) + ", \"height\": " +
                                                        std::to_string(screen.height) + "}]}");
        }
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        if (screen.scale != 1)
            setenv("QT_SCALE_FACTOR", std::to_string(screen.scale).c_str(), 1);
        else
            unsetenv("QT_SCALE_FACTOR");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.File("config")));
        return new QApplication(argc, argv);
    }

    int m_argc = 1;
    char m_arg0[16] = "omniburn-test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QApplication> m_app;

protected:
    ModalDriver modals;  // after the application, whose timers it needs
};

class WindowTest : public UiTest {
protected:
    explicit WindowTest(const TestScreen& screen = {}) : UiTest(screen) {}

    void SetUp() override {
        KVKeepLoaded(kTestPlugin);
        workspace = dir.File("workspace");
        std::filesystem::create_directories(workspace + "/ProductList");
        std::filesystem::create_symlink(kTestPlugin, workspace + "/libTestPlugin.so");
        settings = dir.Write("Omniburn.ini", "");
        dir.Write("workspace/editor.ini", "[Main]\nLoadPage=1\nTitle0=Trim\nProfile0=trim.ini\n");
        dir.Write("workspace/trim.ini", "[Main]\nRegGroupCount=1\n[Group0]\nAddress=0x0\nSize=1\nField0=TRIM, 0, 7:0, hex\n");
        Bench("[Board0]\nChip=regmap256\nAddress=0x50\nTrace=trace.txt\nDevice=devices/bench0\n");
        setenv("HUBLANE_CONFIG",
               dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libBenchsim.so\nLog=hublane.log\n")
                   .c_str(),
               1);
    }
    void TearDown() override { window.reset(); }

    // A copy of the demo workspace that `make run` opens (the plug-ins write
    // their settings back), on a bench whose board 0 carries a 912x.
    void UseDemoWorkspace() {
        std::filesystem::remove_all(workspace);
        KVCopyDemoWorkspace(dir, "workspace");
        Bench("[Board0]\nChip=912x\nState=chip.state\nTrace=trace.txt\nDevice=devices/bench0\n");
    }
    // The bench's boards: [Main] BoardCount=1, the log and `main`, then these lines.
    void Bench(const std::string& boards, const std::string& main = "") {
        setenv("BENCHSIM_CONFIG",
               dir.Write("Benchsim.ini", "[Main]\nBoardCount=1\nLog=bench.log\n" + main + boards).c_str(), 1);
    }
    // benchsim unplug 0, as an operator pulls the board's cable.
    void Unplug() {
        ASSERT_EQ(QProcess::execute(QStringLiteral(OMNIBURN_BIN_DIR "/benchsim"),
                                    {QStringLiteral("--config"), QString::fromStdString(dir.File("Benchsim.ini")),
                                     QStringLiteral("unplug"), QStringLiteral("0")}),
                  0);
    }
    std::string DeviceFile() const { return dir.File("devices/bench0"); }
    std::vector<std::string> Trace() const { return Lines(dir.File("trace.txt")); }

    // A product of the test plug-in; `lines` go into its [TestPlugin] section.
    void Product(const std::string& name, const std::string& lines = "") {
        dir.Write("workspace/ProductList/" + name + ".ini",
                  "[ProgramAlgorithm]\nLibrary=libTestPlugin.so\n[TestPlugin]\nLog=" + LogPath(name) + "\n" + lines);
    }
    std::string LogPath(const std::string& product) const { return dir.File("log-" + product + ".txt"); }
    int CountCalls(const std::string& product, const std::string& prefix) const {
        int count = 0;
        for (const std::string& line : Lines(LogPath(product)))
            if (line.rfind(prefix, 0) == 0) ++count;
        return count;
    }

    void Open() {
        window = std::make_unique<COmniburnDlg>(KVToWide(workspace), KVToWide(settings));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    COmniburnMainDlg& Page() { return *window->MainPage(); }
    ProgrammingHost& Host() { return Page().Host(); }

    // Chooses a product in the Product list the way an operator does: open
    // the list, click the entry.
    void Choose(const std::string& product) {
        QComboBox* combo = Page().ProductCombo();
        const int index = combo->findText(QString::fromStdString(product));
        ASSERT_GE(index, 0) << product;
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }));
        const QRect item = list->visualRect(list->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
        ASSERT_TRUE(WaitFor([&] { return !list->isVisible(); }));
    }
    void Click(QPushButton* button) {
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Loads a file through Load and its chooser.
    void Load(const std::string& path) {
        modals.ExpectFile(path);
        Click(Page().LoadButton());
        ASSERT_EQ(modals.Pending(), 0u);
    }
    // Waits for the worker's job (and the view calls it makes) to end.
    void WaitIdle() { ASSERT_TRUE(WaitFor([&] { return !Host().IsBusy(); })); }

    std::string Status() const { return window->ResultPane()->text().toStdString(); }
    // The result pane under the buttons: "verdict | operation: reason".
    std::string Result() {
        const CKVJobResultArea* area = Page().ResultArea();
        const QString operation = area->Operation()->text();
        return area->Verdict()->text().toStdString() + " | " +
               (operation.isEmpty() ? std::string() : (operation + QStringLiteral(": ") + area->Reason()).toStdString());
    }
    QColor StatusColour() const { return window->ResultPane()->palette().color(QPalette::WindowText); }

    static std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> lines;
        std::istringstream in(TempDir::Read(path));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string workspace;
    std::string settings;
    std::unique_ptr<COmniburnDlg> window;
};
