#include "tests/support/FailingAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations to let through before the one that fails; -1: none fails.
thread_local int t_countdown = -1;
thread_local bool t_failed = false;

void* Allocate(std::size_t size) {
    if (t_countdown == 0) {
        t_countdown = -1;
        t_failed = true;
        throw std::bad_alloc();
    }
    if (t_countdown > 0) --t_countdown;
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

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
// The library's nothrow forms too (std::stable_sort's buffer takes one): its
// own would pair with the free() above, which a sanitizer reports.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
