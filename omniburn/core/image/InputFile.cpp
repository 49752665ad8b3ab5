/*
 * Reads a regular file from front to back and can hash the bytes as it hands them out. After a
 * successful Open, Read drains the buffer first, then refills it for a small request or bypasses
 * it for a large one. DigestSoFar and DigestOfWholeFile use the digest without a check, so
 * StartDigest must come before them.
 */
#include "omniburn/core/image/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cryptopp/sha.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBufferSize = 64 << 10;

}  // namespace

// Defined here, like the destructor, because the header only declares SHA256 and the unique_ptr
// needs the complete type to delete it.
InputFile::InputFile() = default;

InputFile::~InputFile() {
    if (m_fd >= 0) ::close(m_fd);
}

bool InputFile::Open(const char* path) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Chosen before the close, which may itself change errno.
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = error;
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_fd = fd;
    m_size = info.st_size;
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

int64_t InputFile::ReadDirect(uint8_t* destination, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(m_fd, destination + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    return int64_t(done);
}

int64_t InputFile::Read(void* destination, size_t n) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    size_t done = std::min(n, m_end - m_begin);
    if (done > 0) std::memcpy(out, m_buffer.get() + m_begin, done);
    m_begin += done;
    if (done < n) {
        int64_t got;
        // The buffer is empty by now. With 100 bytes buffered, a request for 70000 reads the other
        // 69900 directly, while one for 1000 refills the buffer and takes 900.
        if (n - done >= kBufferSize) {
            got = ReadDirect(out + done, n - done);
        } else {
            if (!m_buffer) m_buffer.reset(new uint8_t[kBufferSize]);
            got = ReadDirect(m_buffer.get(), kBufferSize);
            if (got >= 0) {
                m_begin = 0;
                m_end = size_t(got);
                const size_t take = std::min(n - done, m_end);
                std::memcpy(out + done, m_buffer.get(), take);
                m_begin = take;
                got = int64_t(take);
            }
        }
        if (got < 0) return -1;
        done += size_t(got);
    }
    m_position += int64_t(done);
    // Hashes what the caller received, not what was read ahead, so the digest keeps step with
    // m_position.
    if (m_digest) m_digest->Update(out, done);
    return int64_t(done);
}

void InputFile::StartDigest() {
    if (!m_digest) m_digest = std::make_unique<CryptoPP::SHA256>();
}

void InputFile::DigestSoFar(uint8_t digest[32]) const {
    CryptoPP::SHA256 copy(*m_digest);  // the state goes on in the original
    copy.Final(digest);
}

bool InputFile::DigestOfWholeFile(uint8_t digest[32]) {
    uint8_t rest[kBufferSize];
    for (int64_t got = 1; got > 0;)
        if ((got = Read(rest, sizeof rest)) < 0) return false;
    m_digest->Final(digest);
    return true;
}
