#include "shared/common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr int kMaxLinks = 40;
constexpr size_t kSuffixLength = 6;
constexpr char kSuffixCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// A named temporary nobody has written for this long is left by a save that was killed.
constexpr std::chrono::seconds kStaleAfter{600};

std::string SystemText(int error) { return std::strerror(error); }

// "a/b/c" -> "a/b" and "c"; "c" -> "" (the current folder) and "c"; "/c" -> "/" and "c".
void Split(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
        return;
    }
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

bool NamesNoFile(const std::string& name) { return name.empty() || name == "." || name == ".."; }

int OpenFolder(int at, const std::string& folder) {
    return openat(at, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string RandomSuffix() {
    static thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kSuffixCharacters - 2);
    std::string suffix;
    for (size_t i = 0; i < kSuffixLength; ++i) suffix += kSuffixCharacters[pick(random)];
    return suffix;
}

// ".NAME.XXXXXX", the hidden name a temporary of NAME has while it is named.
std::string TemporaryName(const std::string& name) { return "." + name + "." + RandomSuffix(); }

bool IsTemporaryOf(const char* entry, const std::string& name) {
    const size_t length = std::strlen(entry);
    if (length != name.size() + 2 + kSuffixLength || entry[0] != '.' || name.compare(0, name.size(), entry + 1, name.size()) != 0 ||
        entry[name.size() + 1] != '.')
        return false;
    for (size_t i = name.size() + 2; i < length; ++i)
        if (!std::strchr(kSuffixCharacters, entry[i])) return false;
    return true;
}

std::string LinkText(int folder, const std::string& name, size_t hint) {
    std::vector<char> text(hint + 2);
    for (;;) {
        const ssize_t n = readlinkat(folder, name.c_str(), text.data(), text.size());
        if (n < 0) return {};
        if (size_t(n) < text.size()) return std::string(text.data(), size_t(n));
        text.resize(text.size() * 2);
    }
}

}  // namespace

bool KVAtomicFile::Fail(int error, const std::string& why) {
    m_failed = true;
    m_error = m_shown + ": " + why;
    errno = error;
    return false;
}

bool KVAtomicFile::Open(const std::string& path) {
    Discard();
    m_failed = false;
    m_error.clear();
    m_shown = path;
    const auto refuse = [this](int error, const std::string& why) {
        Discard();
        return Fail(error, why);
    };

    std::string folder;
    std::string name;
    Split(path, folder, name);
    if (NamesNoFile(name)) return refuse(EISDIR, "names a folder, not a file");
    m_folder = OpenFolder(AT_FDCWD, folder);
    if (m_folder < 0) return refuse(errno, SystemText(errno));

    // Follow the links of the last name ourselves, so that each one can be judged.
    for (int links = 0;; ++links) {
        struct stat entry {};
        if (fstatat(m_folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return refuse(errno, SystemText(errno));
            if (links > 0) return refuse(ENOENT, "is a symbolic link to " + name + ", which does not exist");
            break;
        }
        if (!S_ISLNK(entry.st_mode)) {
            m_exists = true;
            m_target = entry;
            break;
        }
        if (links == kMaxLinks) return refuse(ELOOP, SystemText(ELOOP));
        // Anyone may plant a link in a sticky folder: follow only the caller's or the folder owner's.
        struct stat container {};
        if (fstat(m_folder, &container) != 0) return refuse(errno, SystemText(errno));
        if ((container.st_mode & S_ISVTX) && entry.st_uid != geteuid() && entry.st_uid != container.st_uid)
            return refuse(EACCES, "is a symbolic link in a sticky folder, owned by neither you nor the folder's "
                                  "owner; it is not followed");
        const std::string link = LinkText(m_folder, name, size_t(entry.st_size));
        if (link.empty()) return refuse(errno ? errno : ENOENT, "its link cannot be read");
        std::string linkFolder;
        Split(link, linkFolder, name);
        if (NamesNoFile(name)) return refuse(EISDIR, "is a symbolic link to a folder");
        const int next = OpenFolder(link[0] == '/' ? AT_FDCWD : m_folder, linkFolder);
        if (next < 0) return refuse(errno, "is a symbolic link into a folder that cannot be opened: " + SystemText(errno));
        close(m_folder);
        m_folder = next;
    }
    m_name = name;

    if (m_exists) {
        if (S_ISDIR(m_target.st_mode)) return refuse(EISDIR, "is a folder");
        if (!S_ISREG(m_target.st_mode))
            return refuse(EINVAL, "is not a regular file (a device, FIFO or socket); it is not replaced");
        if (faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0)
            return refuse(errno, "may not be written: " + SystemText(errno));
        // Replacing would cut the other names off the content.
        m_inPlace = m_target.st_nlink > 1;
    }
    RemoveStaleTemporaries();
    if (!OpenTemporary()) {
        Discard();
        return false;
    }
    m_buffer.reserve(kBufferSize);
    return true;
}

bool KVAtomicFile::OpenTemporary() {
    // Unnamed until complete: a process killed while writing leaves nothing behind.
    // 0666 as open(2) takes it, so the kernel applies the umask.
    m_fd = openat(m_folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd >= 0) return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return Fail(errno, SystemText(errno));
    // A file system without unnamed files: a hidden name, which a later save removes if this one is killed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = TemporaryName(m_name);
        m_fd = openat(m_folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_named = candidate;
            return true;
        }
        if (errno != EEXIST) break;
    }
    return Fail(errno, SystemText(errno));
}

void KVAtomicFile::RemoveStaleTemporaries() {
    const int listing = openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* folder = fdopendir(listing);
    if (!folder) {
        close(listing);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = readdir(folder)) {
        if (!IsTemporaryOf(entry->d_name, m_name)) continue;
        struct stat st {};
        if (fstatat(listing, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        const auto written = std::chrono::system_clock::from_time_t(st.st_mtime);
        if (now - written >= kStaleAfter) unlinkat(listing, entry->d_name, 0);
    }
    closedir(folder);
}

bool KVAtomicFile::FlushBuffer() {
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, "cannot be written: " + SystemText(errno));
        }
        done += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return true;
}

bool KVAtomicFile::Write(const void* data, size_t size) {
    if (m_fd < 0 || m_failed) return false;
    const char* bytes = static_cast<const char*>(data);
    if (m_buffer.size() + size > kBufferSize) {
        if (!FlushBuffer()) return false;
        if (size >= kBufferSize) {
            m_buffer.assign(bytes, size);
            return FlushBuffer();
        }
    }
    m_buffer.append(bytes, size);
    return true;
}

// The replacement looks like the file it replaces: permissions, owner and group.
bool KVAtomicFile::KeepAttributes() {
    if (!m_exists) return true;
    if ((m_target.st_uid != geteuid() || m_target.st_gid != getegid()) &&
        fchown(m_fd, m_target.st_uid, m_target.st_gid) != 0)
        return false;
    return fchmod(m_fd, m_target.st_mode & 07777) == 0;
}

bool KVAtomicFile::LinkIntoPlace() {
    if (fsync(m_fd) != 0) return Fail(errno, "cannot be written: " + SystemText(errno));
    // The complete file gets a hidden name only for the moment before the rename.
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    for (int attempt = 0; m_named.empty(); ++attempt) {
        const std::string candidate = TemporaryName(m_name);
        if (linkat(AT_FDCWD, self.c_str(), m_folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT && linkat(m_fd, "", m_folder, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
            m_named = candidate;
        } else if (errno != EEXIST || attempt == 100) {
            return Fail(errno, "cannot be put in place: " + SystemText(errno));
        }
    }
    if (renameat(m_folder, m_named.c_str(), m_folder, m_name.c_str()) != 0)
        return Fail(errno, "cannot be replaced: " + SystemText(errno));
    m_named.clear();
    return true;
}

bool KVAtomicFile::CopyInPlace() {
    const int target = openat(m_folder, m_name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) return Fail(errno, "may not be written: " + SystemText(errno));
    const auto fail = [&](int error, const std::string& why) {
        close(target);
        return Fail(error, why);
    };
    struct stat now {};
    if (fstat(target, &now) != 0 || now.st_dev != m_target.st_dev || now.st_ino != m_target.st_ino)
        return fail(EAGAIN, "was replaced by another file while it was saved");
    const off_t size = lseek(m_fd, 0, SEEK_END);
    if (size < 0) return fail(errno, SystemText(errno));
    // Room first, where the file system can reserve it, so that a full disk fails before a byte changes.
    if (size > now.st_size && fallocate(target, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno == ENOSPC)
        return fail(ENOSPC, "cannot be written: " + SystemText(ENOSPC));
    std::vector<char> chunk(kBufferSize);
    for (off_t at = 0; at < size;) {
        const ssize_t got = pread(m_fd, chunk.data(), chunk.size(), at);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return fail(got < 0 ? errno : EIO, "cannot be written: " + SystemText(got < 0 ? errno : EIO));
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(target, chunk.data() + done, size_t(got - done), at + done);
            if (put < 0) {
                if (errno == EINTR) continue;
                return fail(errno, "cannot be written: " + SystemText(errno));
            }
            done += put;
        }
        at += got;
    }
    if (ftruncate(target, size) != 0 || fsync(target) != 0) return fail(errno, "cannot be written: " + SystemText(errno));
    if (close(target) != 0) return Fail(errno, "cannot be written: " + SystemText(errno));
    return true;
}

bool KVAtomicFile::Commit() {
    if (m_fd < 0 || m_failed || !FlushBuffer()) {
        Discard();
        return false;
    }
    // A replacement that would lose the target's links or owner becomes a copy into the target.
    if (!m_inPlace && !KeepAttributes()) m_inPlace = true;
    const bool ok = m_inPlace ? CopyInPlace() : LinkIntoPlace();
    Discard();
    return ok;
}

void KVAtomicFile::Discard() {
    const int error = errno;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_named.empty()) {
        unlinkat(m_folder, m_named.c_str(), 0);
        m_named.clear();
    }
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
    m_name.clear();
    m_exists = false;
    m_inPlace = false;
    m_buffer.clear();
    errno = error;
}

bool KVWriteFileAtomically(const std::string& path, std::string_view content) {
    KVAtomicFile file;
    return file.Open(path) && file.Write(content) && file.Commit();
}
