#pragma once
// A regular file read in large chunks: small reads are served from a
// buffer, large ones go straight into the caller's memory.

#include <cstddef>
#include <cstdint>
#include <memory>

class InputFile {
public:
    InputFile() = default;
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

private:
    int64_t ReadDirect(uint8_t* destination, size_t n);

    int m_fd = -1;
    int64_t m_size = 0;
    int64_t m_position = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
};
