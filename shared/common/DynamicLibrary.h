#pragma once
// Loading a shared library by path and looking up its exports.

#include <string>

class KVDynamicLibrary {
public:
    KVDynamicLibrary() = default;
    ~KVDynamicLibrary() { Close(); }
    KVDynamicLibrary(const KVDynamicLibrary&) = delete;
    KVDynamicLibrary& operator=(const KVDynamicLibrary&) = delete;
    KVDynamicLibrary(KVDynamicLibrary&& other) noexcept;
    KVDynamicLibrary& operator=(KVDynamicLibrary&& other) noexcept;

    // Loads with every symbol resolved now; false with Error() set on failure.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // The export's address, or null with Error() set.
    void* Symbol(const char* name);
    template <typename F>
    F Function(const char* name) { return reinterpret_cast<F>(Symbol(name)); }

    // The loader's text for the last failure of this object.
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_error;
};
