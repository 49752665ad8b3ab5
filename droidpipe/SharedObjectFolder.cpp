#include "droidpipe/SharedObjectFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

// No following links, no waiting on a FIFO someone put in the name's place.
constexpr int OPEN_FLAGS = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// A plain file, and for a user's object, the user's own.
bool Acceptable(int fd, ESharedBy by) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (by == ESharedBy::EveryUser || st.st_uid == geteuid());
}

}  // namespace

std::string SharedObjectFolder() {
    const char* chosen = std::getenv("DROIDPIPE_SHM_DIR");
    const std::string folder = chosen && *chosen ? chosen : "/dev/shm";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string SharedObjectPath(const std::wstring& name, ESharedBy by) {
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
    if (by == ESharedBy::User) file += "-uid" + std::to_string(geteuid());
    return SharedObjectFolder() + "/" + file;
}

int OpenSharedObject(const std::string& path, ESharedBy by, bool create, bool* created) {
    if (created) *created = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // An existing file is opened without O_CREAT: a sticky folder refuses
        // O_CREAT on another user's file where protected_regular is on.
        int fd = open(path.c_str(), OPEN_FLAGS);
        if (fd >= 0) {
            if (Acceptable(fd, by)) return fd;
            close(fd);
            errno = EPERM;
            return -1;
        }
        if (errno != ENOENT || !create) return -1;
        const mode_t mode = by == ESharedBy::EveryUser ? 0666 : 0600;
        fd = open(path.c_str(), OPEN_FLAGS | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            // Whatever the umask took away.
            fchmod(fd, mode);
            if (created) *created = true;
            return fd;
        }
        // Someone else made it in between: open theirs.
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool StillNamed(int fd, const std::string& path) {
    struct stat held {}, named {};
    return fd >= 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace droidpipe
