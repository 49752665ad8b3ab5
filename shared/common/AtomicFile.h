#pragma once
// Writing a file so that a crash or a failed write never leaves it half
// written: the bytes go to an unnamed temporary file in the target's folder,
// which gets a name and replaces the target only in Commit. A process killed
// before that leaves nothing behind; an uncommitted file is dropped, and the
// target keeps its previous content.
//
// A save refuses what `cp` would refuse, and cannot be turned against the
// user by what others may put in a shared folder:
// - a target the caller may not write (a 0444 file of a user) is refused;
// - a symbolic link is followed, except one in a sticky folder (such as
//   /tmp) owned by neither the caller nor the folder's owner, and except a
//   link that names nothing;
// - only regular files are replaced: a device node, FIFO or folder is refused;
// - a target with several hard links, or whose owner or group the caller
//   cannot give to a new file, is written in place once the temporary copy is
//   complete, so its links, owner and permissions stay;
// - a new file gets the mode 0666 less the process's umask, as open(2) gives it.

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

class KVAtomicFile {
public:
    KVAtomicFile() = default;
    ~KVAtomicFile() { Discard(); }
    KVAtomicFile(const KVAtomicFile&) = delete;
    KVAtomicFile& operator=(const KVAtomicFile&) = delete;

    // Starts a replacement of `path`. False, with errno and Error() set,
    // when the folder is missing or not writable or the target is refused.
    bool Open(const std::string& path);
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Flushes, keeps the target's permissions and owner, and puts the file in place.
    bool Commit();
    void Discard();

    // Why the last Open, Write or Commit failed, naming the path; empty after success.
    const std::string& Error() const { return m_error; }

private:
    bool Fail(int error, const std::string& why);
    bool FlushBuffer();
    bool OpenTemporary();
    bool KeepAttributes();
    bool LinkIntoPlace();
    bool CopyInPlace();
    void RemoveStaleTemporaries();

    int m_fd = -1;        // the temporary file
    int m_folder = -1;    // the folder the target lives in (after following links)
    std::string m_name;   // the target's name in that folder
    std::string m_shown;  // the path as the caller gave it, for messages
    std::string m_named;  // a named temporary, where the folder takes no unnamed one
    bool m_exists = false;
    bool m_inPlace = false;
    struct stat m_target {};  // when it exists
    bool m_failed = false;
    std::string m_buffer;
    std::string m_error;
};

// The whole content at once.
bool KVWriteFileAtomically(const std::string& path, std::string_view content);
