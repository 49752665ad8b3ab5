// Preloaded into droidpipe-peer by the tests of threads that cannot start:
// once armed, every pthread_create made off the process's main thread
// fails with EAGAIN, as it does when a process reaches its thread limit.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> g_armed{false};

using PthreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

}  // namespace

extern "C" __attribute__((visibility("default"))) void FailThreadsOffTheMainThread(int on) { g_armed = on != 0; }

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                                                     void* (*run)(void*), void* argument) {
    static const auto real = reinterpret_cast<PthreadCreate>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_armed && gettid() != getpid()) return EAGAIN;
    return real(thread, attributes, run, argument);
}
