#pragma once
// A regular file read in large chunks: small reads are served from a
// buffer, large ones go straight into the caller's memory. On request every
// byte read is fed to a SHA-256 digest on the way, so that a load that
// needs the digest of the file reads it once.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CryptoPP {
class SHA256;
}

class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when the path cannot be opened for reading or names no regular
    // file (a FIFO, a device, a folder), with errno set (EISDIR for a folder,
    // EINVAL for the others). Never waits for a FIFO's writer.
    bool Open(const char* path);
    int64_t Size() const { return m_size; }
    // Bytes left to read.
    int64_t Remaining() const { return m_size - m_position; }
    // Reads n bytes, fewer only at the end of the file: how many, or -1 on a read error.
    int64_t Read(void* destination, size_t n);

    // From the next byte read on, every byte read goes into the digest.
    // Call before the first read; a second call changes nothing.
    void StartDigest();
    // The SHA-256 of the bytes read so far; the digest goes on.
    void DigestSoFar(uint8_t digest[32]) const;
    // Reads the rest of the file into the digest and gives the SHA-256 of
    // every byte of it; false on a read error.
    bool DigestOfWholeFile(uint8_t digest[32]);

private:
    int64_t ReadDirect(uint8_t* destination, size_t n);

    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_position = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    std::unique_ptr<CryptoPP::SHA256> m_digest;
};
