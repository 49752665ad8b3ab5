/*
 * Hashes a file through one descriptor in reads of up to 1 MiB and condenses its stat data into an
 * identity. Comparing that identity with a later KVFileIdentityOf tells whether the digest still
 * applies. Both outputs are written only on success.
 */
#include "omniburn/core/FileDigest.h"

#include <cryptopp/sha.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

bool KVFileSha256(const std::string& path, std::string& digest, FileIdentity& identity) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info{};
    // Taken from the open descriptor before the first read, so it describes the file being hashed
    // even if the path is replaced meanwhile.
    bool ok = fstat(fd, &info) == 0;
    CryptoPP::SHA256 sha;
    std::vector<CryptoPP::byte> buffer(1 << 20);
    while (ok) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            // An interrupted read is tried again; any other error ends the loop with ok false.
            ok = errno == EINTR;
            continue;
        }
        sha.Update(buffer.data(), static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) return false;
    CryptoPP::byte hash[CryptoPP::SHA256::DIGESTSIZE];
    sha.Final(hash);
    static const char kHex[] = "0123456789abcdef";
    digest.clear();
    for (CryptoPP::byte b : hash) {
        digest += kHex[b >> 4];
        digest += kHex[b & 15];
    }
    identity = IdentityOf(info);
    return true;
}
