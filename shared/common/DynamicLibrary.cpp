/*
 * Owns at most one dlopen handle: Open and move assignment close the one held before, and a move
 * leaves the source without a handle, so that each is closed once. Open closes the old library
 * before it tries the new one, so a failed load leaves none open.
 */
#include "shared/common/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

KVDynamicLibrary::KVDynamicLibrary(KVDynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)),
      m_error(std::move(other.m_error)) {}

KVDynamicLibrary& KVDynamicLibrary::operator=(KVDynamicLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool KVDynamicLibrary::Open(const std::string& path) {
    Close();
    m_error.clear();
    m_path = path;
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* text = dlerror();
        m_error = text ? text : "cannot load " + path;
        return false;
    }
    return true;
}

void KVDynamicLibrary::Close() {
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* KVDynamicLibrary::Symbol(const char* name) {
    if (!m_handle) {
        m_error = "library not loaded";
        return nullptr;
    }
    // Clears any error an earlier call left, so that the text read after a null result belongs to
    // this lookup.
    dlerror();
    void* address = dlsym(m_handle, name);
    if (!address) {
        const char* text = dlerror();
        m_error = text ? text : std::string("undefined symbol: ") + name;
    }
    return address;
}
