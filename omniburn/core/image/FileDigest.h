#pragma once
// What tells that a file is still the one that was read. (The SHA-256 of
// the bytes a load read comes with the load: KVLoadProgramFile.)

#include <sys/types.h>

#include <string>

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// False when the path cannot be examined.
bool KVFileIdentityOf(const std::string& path, FileIdentity& identity);
