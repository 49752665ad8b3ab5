#pragma once
// The SHA-256 of a file's bytes, and what tells that a file is still the one
// that was read.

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
// The digest as 64 lower-case hexadecimal digits, and the identity of the
// file it was read from; false when the file cannot be read.
bool KVFileSha256(const std::string& path, std::string& digest, FileIdentity& identity);
