#pragma once
// Runs a call on the thread that owns `context` and hands back its result.
// A call from another thread is queued there and waited for; a call from
// that thread itself runs at once, because a blocking queued call to the
// own thread would wait for itself forever.
//
// The call travels through a queue of our own, under a mutex, rather than in
// the functor Qt queues: Qt's libraries are not built with ThreadSanitizer,
// so only a hand-over in our code shows it (make test-tsan) that the two
// threads are ordered. Qt's event carries nothing but the wake-up.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

namespace kvgui {

struct SQueuedCall {
    QThread* thread;
    std::function<void()> run;
    bool running = false;
    bool done = false;
};

struct SCallQueue {
    std::mutex mutex;
    std::condition_variable ended;
    std::deque<SQueuedCall*> calls;
};

inline SCallQueue& CallQueue() {
    static SCallQueue queue;
    return queue;
}

// Runs every call queued for the current thread, in order.
inline void RunQueuedCalls() {
    SCallQueue& queue = CallQueue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        const auto next = std::find_if(queue.calls.begin(), queue.calls.end(),
                                       [](const SQueuedCall* c) { return c->thread == QThread::currentThread(); });
        if (next == queue.calls.end()) return;
        SQueuedCall* call = *next;
        queue.calls.erase(next);
        call->running = true;
        lock.unlock();
        call->run();
        lock.lock();
        call->done = true;
        queue.ended.notify_all();
    }
}

// Queues `run` for the thread of `context` and waits until it ran. When Qt
// drops the wake-up (the context went away before its thread took it), a call
// that has not started is taken back unrun.
inline void RunOnThreadOf(QObject* context, std::function<void()> run) {
    SCallQueue& queue = CallQueue();
    SQueuedCall call{context->thread(), std::move(run)};
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.calls.push_back(&call);
    }
    QMetaObject::invokeMethod(context, [] { RunQueuedCalls(); }, Qt::BlockingQueuedConnection);
    std::unique_lock<std::mutex> lock(queue.mutex);
    if (!call.running) {
        queue.calls.erase(std::remove(queue.calls.begin(), queue.calls.end(), &call), queue.calls.end());
        return;
    }
    queue.ended.wait(lock, [&] { return call.done; });
}

}  // namespace kvgui

template <typename Call>
std::invoke_result_t<Call&> KVCallOnThreadOf(QObject* context, Call call) {
    using Result = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == context->thread()) return call();
    if constexpr (std::is_void_v<Result>) {
        kvgui::RunOnThreadOf(context, [&] { call(); });
    } else {
        Result result{};
        kvgui::RunOnThreadOf(context, [&] { result = call(); });
        return result;
    }
}
