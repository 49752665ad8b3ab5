// The hand-over of a call to the thread that owns its context.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "omniburn/ui/GuiThreadCall.h"

namespace {

// An event loop for the test's own thread, unless a test before made one.
class Application {
public:
    Application() {
        if (QCoreApplication::instance()) return;
        static int argc = 1;
        static char name[] = "gui_thread_call";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }

private:
    std::unique_ptr<QCoreApplication> m_app;
};

void ProcessEventsUntil(const std::atomic<int>& count, int wanted) {
    QElapsedTimer timer;
    timer.start();
    while (count < wanted && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

TEST(GuiThreadCall, OnItsOwnThreadACallRunsAtOnce) {
    Application app;
    QObject context;
    EXPECT_EQ(KVCallOnThreadOf(&context, [] { return 7; }), 7);
}

// Each caller waits for its own call, whichever wake-up ran it, and sees
// what the call wrote on the other thread.
TEST(GuiThreadCall, CallsFromManyThreadsRunOnTheContextsThreadEachWithItsOwnResult) {
    Application app;
    QObject context;
    constexpr int kThreads = 8;
    constexpr int kCalls = 40;
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                const int expected = t * 1000 + i;
                int written = 0;
                const int got = KVCallOnThreadOf(&context, [&] {
                    written = expected;
                    return QThread::currentThread() == context.thread() ? expected : -1;
                });
                if (got != expected || written != expected) ++wrong;
            }
            ++finished;
        });
    ProcessEventsUntil(finished, kThreads);
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(finished, kThreads);
}
