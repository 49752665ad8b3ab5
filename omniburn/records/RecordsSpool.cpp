/*
 * Keeps records as lines in a file beside the records file until Move can hand them on. Append
 * adds a line under a shared lock and waits for the disk; Move takes the exclusive lock, passes
 * the records it can read to its callback and empties the file once that succeeds. The locks
 * belong to the open descriptors, so they end when Descriptor closes them.
 */
#include "omniburn/records/RecordsSpool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "omniburn/records/RecordJson.h"

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// Tries again after a signal. With LOCK_NB a lock held elsewhere gives false at once.
bool LockFile(int fd, int how) {
    while (flock(fd, how) != 0)
        if (errno != EINTR) return false;
    return true;
}

// The folder's entry of a new file reaches the disk too.
void SyncFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    // For "r.spool" the folder is ".", for "/r.spool" it is "/" and for "/data/r.spool" it is
    // "/data".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    Descriptor dir{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) fsync(dir.fd);
}

}  // namespace

std::string KVSystemErrorText(int error) {
    if (error == ENOSPC || error == EDQUOT) return "the disk is full";
    return std::strerror(error);
}

RecordsSpool::RecordsSpool(std::string recordsFile) : m_path(std::move(recordsFile) + ".spool") {}

bool RecordsSpool::Append(const ProductionRecord& record, std::string& error) {
    const std::string line = KVRecordSpoolText(record) + "\n";
    struct stat before{};
    // Asked before the open, which creates the file; a file that was there needs no sync of its
    // folder.
    const bool existed = stat(m_path.c_str(), &before) == 0;
    Descriptor spool{open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)};
    if (spool.fd < 0 || !LockFile(spool.fd, LOCK_SH)) {
        error = KVSystemErrorText(errno);
        return false;
    }
    struct stat at{};
    if (fstat(spool.fd, &at) != 0) {
        error = KVSystemErrorText(errno);
        return false;
    }
    // One write, so that appenders side by side never mix their lines.
    const ssize_t written = write(spool.fd, line.data(), line.size());
    int failure = 0;
    if (written < 0)
        failure = errno;
    else if (static_cast<size_t>(written) != line.size())
        failure = ENOSPC;  // a short write: no room for the rest
    else if (fdatasync(spool.fd) != 0)
        failure = errno;
    if (failure) {
        error = KVSystemErrorText(failure);
        // Nothing of a record that did not go whole stays, when no other writer came after it.
        struct stat now{};
        // Another appender may share the lock and have written since. From 500 bytes, with 40 of
        // 120 written, a size of 540 means the tail is this record's and goes back to 500; at 630
        // a cut would take the other's record, so nothing is cut.
        if (written > 0 && LockFile(spool.fd, LOCK_EX | LOCK_NB) && fstat(spool.fd, &now) == 0 &&
            now.st_size == at.st_size + written)
            (void)!ftruncate(spool.fd, at.st_size);
        return false;
    }
    if (!existed) SyncFolder(m_path);
    return true;
}

// Takes no lock, so the answer can be out of date at once; Move looks again under its lock.
bool RecordsSpool::Waiting() const {
    struct stat info{};
    return stat(m_path.c_str(), &info) == 0 && info.st_size > 0;
}

bool RecordsSpool::Move(const std::function<bool(const std::vector<ProductionRecord>&)>& store, std::string& error) {
    Descriptor spool{open(m_path.c_str(), O_RDWR | O_CLOEXEC)};
    if (spool.fd < 0) {
        if (errno == ENOENT) return true;
        error = "spool " + m_path + ": " + KVSystemErrorText(errno);
        return false;
    }
    if (!LockFile(spool.fd, LOCK_EX)) {
        error = "spool " + m_path + ": " + KVSystemErrorText(errno);
        return false;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(spool.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "spool " + m_path + ": " + KVSystemErrorText(errno);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    if (text.empty()) return true;
    std::vector<ProductionRecord> records;
    for (size_t begin = 0; begin < text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        ProductionRecord record;
        if (KVRecordOfSpoolText(text.substr(begin, end - begin), record)) records.push_back(std::move(record));
        begin = end + 1;
    }
    // The spool is emptied only after this succeeds; on false its lines wait for the next move.
    // Lines without a readable record do not hold up the emptying.
    if (!records.empty() && !store(records)) return false;
    if (ftruncate(spool.fd, 0) != 0 || fdatasync(spool.fd) != 0) {
        // The records are in the file; the next move finds them there and stores nothing twice.
        error = "spool " + m_path + ": " + KVSystemErrorText(errno);
        return false;
    }
    return true;
}
