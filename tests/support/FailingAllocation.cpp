/*
 * Replaces the program's global operator new and delete with malloc and free plus a countdown that
 * makes one chosen allocation throw. The constructor arms the countdown, Allocate runs it down,
 * and the destructor disarms it if the failure never came. The state is per thread, not per
 * object, so a second object on the same thread restarts the count.
 */
#include "tests/support/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations to let through before the one that fails; -1: none fails.
thread_local int t_countdown = -1;
// Kept apart from the countdown, which is back at -1 once the failure has happened.
thread_local bool t_failed = false;

void* Allocate(std::size_t size) {
    // With a skip of 2, two allocations take the countdown to 1 and 0, and the third throws.
    // Disarming comes first, so code handling the exception can allocate again.
    if (t_countdown == 0) {
        t_countdown = -1;
        t_failed = true;
        throw std::bad_alloc();
    }
    if (t_countdown > 0) --t_countdown;
    // malloc(0) may return null, but operator new must not, so an empty request takes one byte.
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

}  // namespace

CFailingAllocation::CFailingAllocation(int skip) {
    t_failed = false;
    t_countdown = skip;
}

CFailingAllocation::~CFailingAllocation() { t_countdown = -1; }

bool CFailingAllocation::Failed() const { return t_failed; }

// Every unaligned form, so that each allocation is freed by its own kind
// (a sanitizer checks that it is).
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Counts like the throwing form, but reports the failure as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
