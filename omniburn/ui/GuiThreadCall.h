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

// Qt's libraries are not built with ThreadSanitizer, so it cannot see that
// the queued call and the wait for it order the two threads: a ThreadSanitizer
// build says so itself (make test-tsan). Nothing in any other build.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
inline void KVHandOverAcquire(void* address) { __tsan_acquire(address); }
inline void KVHandOverRelease(void* address) { __tsan_release(address); }
#else
inline void KVHandOverAcquire(void*) {}
inline void KVHandOverRelease(void*) {}
#endif

template <typename Call>
std::invoke_result_t<Call&> KVCallOnThreadOf(QObject* context, Call call) {
    using Result = std::invoke_result_t<Call&>;
    if (QThread::currentThread() == context->thread()) return call();
    char handOver = 0;
    KVHandOverRelease(&handOver);
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            context,
            [&] {
                KVHandOverAcquire(&handOver);
                call();
                KVHandOverRelease(&handOver);
            },
            Qt::BlockingQueuedConnection);
        KVHandOverAcquire(&handOver);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            context,
            [&] {
                KVHandOverAcquire(&handOver);
                result = call();
                KVHandOverRelease(&handOver);
            },
            Qt::BlockingQueuedConnection);
        KVHandOverAcquire(&handOver);
        return result;
    }
}
