#include "droidpipe/SharedObjectFolder.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "shared/TextConvert.h"

namespace droidpipe {

std::string SharedObjectFolder() {
    const char* chosen = std::getenv("DROIDPIPE_SHM_DIR");
    const std::string folder = chosen && *chosen ? chosen : "/dev/shm";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string SharedObjectPath(const std::wstring& name) {
    std::string file;
    for (const char c : KVToNarrow(name)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (plain) {
            file += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "_%02X", static_cast<unsigned char>(c));
            file += escaped;
        }
    }
    return SharedObjectFolder() + "/" + file;
}

bool StillNamed(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fd >= 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace droidpipe
