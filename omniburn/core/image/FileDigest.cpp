/*
 * Asks the system for a file's device, inode, size and modification time in nanoseconds, so
 * identities taken before and after a read can be compared.
 */
#include "omniburn/core/image/FileDigest.h"

#include <sys/stat.h>

namespace {

FileIdentity IdentityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size,
            static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec};
}

}  // namespace

bool KVFileIdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) return false;
    identity = IdentityOf(info);
    return true;
}
