#pragma once
// Writing a file so that a crash or a failed write never leaves it half
// written: the bytes go to a temporary file beside the target, which is
// flushed and renamed over the target only by Commit. An uncommitted file
// is removed, and the target keeps its previous content.

#include <cstddef>
#include <string>
#include <string_view>

class KVAtomicFile {
public:
    KVAtomicFile() = default;
    ~KVAtomicFile() { Discard(); }
    KVAtomicFile(const KVAtomicFile&) = delete;
    KVAtomicFile& operator=(const KVAtomicFile&) = delete;

    // Starts a replacement of `path` (a symbolic link is followed, so the
    // file it names is replaced). False when the folder is missing or not writable.
    bool Open(const std::string& path);
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Flushes, keeps the target's permissions and renames over the target.
    bool Commit();
    void Discard();

private:
    bool FlushBuffer();

    int m_fd = -1;
    bool m_failed = false;
    std::string m_target;
    std::string m_temporary;
    std::string m_buffer;
};

// The whole content at once.
bool KVWriteFileAtomically(const std::string& path, std::string_view content);
