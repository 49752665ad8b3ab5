/*
 * Checks that KVTellUser shows a message box if a Qt application exists and otherwise returns
 * false without output. The first test needs a process in which no application has been created
 * yet.
 */
#include "plugins/frame/UserNotice.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The caller hands the text to the host instead (CKVPluginFrame::TellUser).
TEST(UserNotice, WithoutQtApplicationShowsNothingAndSaysSo) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(KVTellUser("i2c_log.txt: Permission denied"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UserNotice, WithQtApplicationShowsAMessageBox) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QString shown;
    QTimer closer;
    closer.setInterval(5);
    // The box holds up KVTellUser until it is closed, so a timer that fires while it is open notes
    // its text and accepts it. Without the timer the call would not return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    closer.start();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(KVTellUser("from the GUI thread"));
    EXPECT_EQ(shown, "from the GUI thread");

    // From another thread the box still opens on the GUI thread.
    std::thread worker([] { KVTellUser("from a worker"); });
    while (shown != "from a worker") QApplication::processEvents(QEventLoop::AllEvents, 10);
    // The worker can be joined once its text was seen; joining earlier would stop the GUI thread
    // from serving the box.
    worker.join();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find("from the GUI thread"), std::string::npos);
    EXPECT_EQ(stderrText.find("from a worker"), std::string::npos);
}

}  // namespace
