#pragma once
// Runs a call on the thread that owns `context` and hands back its result.
// A call from another thread is queued there and waited for; a call from
// that thread itself runs at once, because a blocking queued call to the
// own thread would wait for itself forever.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

template <typename Call>
std::invoke_result_t<Call&> KVCallOnThreadOf(QObject* context, Call call) {
    using Result = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == context->thread()) return call();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(context, call, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(context, [&] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}
