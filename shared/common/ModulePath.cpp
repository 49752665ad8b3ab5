/*
 * Finds folders by asking the system: /proc/self/exe for the running program, dladdr for the
 * module that holds an address. KVDirectoryOf then cuts the file name off either path.
 */
#include "shared/common/ModulePath.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

std::string KVDirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // Cutting at a slash in first place would leave an empty text instead of the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string KVExecutableDirectory() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return ".";
        // readlink cuts a long path without an error, so a completely filled buffer counts as cut
        // and is doubled.
        if (static_cast<size_t>(n) < buffer.size()) return KVDirectoryOf(std::string(buffer.data(), n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string KVModulePathOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    std::string path = info.dli_fname;
    // The main program is reported by the name it was started with.
    if (path.find('/') == std::string::npos) {
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return {};
        return std::string(exe, n);
    }
    // If the path cannot be resolved, the one dladdr reported is returned as it is.
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        path = resolved;
        free(resolved);
    }
    return path;
}

std::string KVModuleDirectoryOf(const void* address) {
    const std::string path = KVModulePathOf(address);
    // KVDirectoryOf would turn an empty path into ".", hiding that the module is unknown.
    return path.empty() ? std::string() : KVDirectoryOf(path);
}
