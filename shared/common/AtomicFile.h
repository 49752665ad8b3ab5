#pragma once
// Writing a file so that a crash or a failed write never leaves it half
// written: the bytes go to an unnamed temporary file in the target's folder,
// which gets a name and replaces the target only in Commit. The target is
// never written into: it is either the whole new file or the old one.
//
// Commit makes the save durable in this order: the data written, the file
// flushed (fsync), the file linked or renamed into place, the folder
// flushed. A process killed before the rename leaves the old target; the
// file is named before the rename only for that moment, and a name a killed
// save left there (or a save on a file system without unnamed files) is
// removed by the next save of the same target once no live save holds it.
//
// A save refuses what `cp` would refuse, what it could only do by writing
// into the target, and what others may put in a shared folder to turn it
// against the user:
// - a target the caller may not write (a 0444 file of a user) is refused;
// - a symbolic link is followed, except one in a sticky folder (such as
//   /tmp) owned by neither the caller nor the folder's owner, and except a
//   link that names nothing;
// - only regular files are replaced: a device node, FIFO or folder is refused;
// - a target with several hard links (replacing it would cut the others off
//   the content), another user's file in a sticky folder (only its owner may
//   replace it) and a file whose owner or group the caller cannot give to a
//   new file are refused, each with a message that says why and what to do;
// - a replacement keeps the target's permissions, owner and group; a new
//   file gets the mode 0666 less the process's umask, as open(2) gives it;
// - names are bytes: any name the file system takes, up to its longest
//   (255 bytes), saves; a hidden name is shortened to fit.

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
    bool Refuse(int error, const std::string& sentence);
    bool WriteOut(const char* bytes, size_t size);
    bool FlushBuffer();
    bool OpenTemporary();
    bool CheckReplaceable();
    bool KeepOwner();
    bool LinkIntoPlace();
    bool FlushFolder();
    std::string TemporaryName() const;
    bool IsTemporary(const char* entry) const;
    void RemoveLeftTemporaries();

    int m_fd = -1;        // the temporary file
    int m_folder = -1;    // the folder the target lives in (after following links)
    std::string m_name;   // the target's name in that folder
    std::string m_shown;  // the path as the caller gave it, for messages
    std::string m_named;  // the temporary's name while it has one
    size_t m_nameMax = 255;
    bool m_exists = false;
    struct stat m_target {};  // when it exists
    bool m_failed = false;
    std::string m_buffer;
    std::string m_error;
};

// The whole content at once.
bool KVWriteFileAtomically(const std::string& path, std::string_view content);
