#include "shared/common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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
// Where a file system takes no locks, a named temporary nobody has written
// for this long is one a killed save left.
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

std::string LinkText(int folder, const std::string& name, size_t hint) {
    std::vector<char> text(hint + 2);
    for (;;) {
        const ssize_t n = readlinkat(folder, name.c_str(), text.data(), text.size());
        if (n < 0) return {};
        if (size_t(n) < text.size()) return std::string(text.data(), size_t(n));
        text.resize(text.size() * 2);
    }
}

// Whether the process may act as the owner of any file (rename another
// user's file out of a sticky folder, for one).
bool MayActAsOwner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return geteuid() == 0;
    return (data[CAP_FOWNER / 32].effective >> (CAP_FOWNER % 32)) & 1;
}

struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

}  // namespace

bool KVAtomicFile::Fail(int error, const std::string& why) {
    m_failed = true;
    m_error = m_shown + ": " + why;
    errno = error;
    return false;
}

bool KVAtomicFile::Refuse(int error, const std::string& sentence) {
    Discard();
    m_failed = true;
    m_error = sentence;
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
    if (const long longest = fpathconf(m_folder, _PC_NAME_MAX); longest > 0) m_nameMax = size_t(longest);
    if (m_name.size() > m_nameMax) return refuse(ENAMETOOLONG, SystemText(ENAMETOOLONG));

    if (m_exists) {
        if (S_ISDIR(m_target.st_mode)) return refuse(EISDIR, "is a folder");
        if (!S_ISREG(m_target.st_mode))
            return refuse(EINVAL, "is not a regular file (a device, FIFO or socket); it is not replaced");
        if (faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS) != 0)
            return refuse(errno, "may not be written: " + SystemText(errno));
        if (!CheckReplaceable()) return false;
    }
    RemoveLeftTemporaries();
    if (!OpenTemporary() || (m_exists && !KeepOwner())) {
        if (!m_failed) Fail(errno, SystemText(errno));
        const std::string error = m_error;
        const int code = errno;
        Discard();
        m_error = error;
        errno = code;
        return false;
    }
    m_buffer.reserve(kBufferSize);
    return true;
}

// A replacement is a new file renamed over the target: refused where that
// would lose the target's other names or cannot be done at all.
bool KVAtomicFile::CheckReplaceable() {
    if (m_target.st_nlink > 1)
        return Refuse(EMLINK, m_shown + " has " + std::to_string(m_target.st_nlink) +
                                  " hard links; saving would break them: save under another name");
    struct stat container {};
    if (fstat(m_folder, &container) != 0) return Refuse(errno, m_shown + ": " + SystemText(errno));
    if ((container.st_mode & S_ISVTX) && m_target.st_uid != geteuid() && container.st_uid != geteuid() &&
        !MayActAsOwner())
        return Refuse(EPERM, m_shown + " is another user's file in a sticky folder, which only its owner may "
                                       "replace: save under another name");
    return true;
}

// The replacement must look like the file it replaces: given the target's
// owner and group now, so that a save that cannot is refused before it writes.
bool KVAtomicFile::KeepOwner() {
    struct stat made {};
    if (fstat(m_fd, &made) != 0) return Fail(errno, SystemText(errno));
    if (made.st_uid == m_target.st_uid && made.st_gid == m_target.st_gid) return true;
    if (fchown(m_fd, m_target.st_uid, m_target.st_gid) == 0) return true;
    const bool owner = made.st_uid != m_target.st_uid;
    return Refuse(errno, m_shown + (owner ? " belongs to another user" : " belongs to a group you are not in") +
                             "; a saved file could not keep its " + (owner ? "owner" : "group") +
                             ": save under another name");
}

std::string KVAtomicFile::TemporaryName() const {
    // ".NAME.XXXXXX", NAME cut where the whole would be longer than the file system takes.
    const size_t kept = std::min(m_name.size(), m_nameMax - 2 - kSuffixLength);
    return "." + m_name.substr(0, kept) + "." + RandomSuffix();
}

bool KVAtomicFile::IsTemporary(const char* entry) const {
    const size_t kept = std::min(m_name.size(), m_nameMax - 2 - kSuffixLength);
    const size_t length = std::strlen(entry);
    if (length != kept + 2 + kSuffixLength || entry[0] != '.' || m_name.compare(0, kept, entry + 1, kept) != 0 ||
        entry[kept + 1] != '.')
        return false;
    for (size_t i = kept + 2; i < length; ++i)
        if (!std::strchr(kSuffixCharacters, entry[i])) return false;
    return true;
}

bool KVAtomicFile::OpenTemporary() {
    // Unnamed until complete: a process killed while writing leaves nothing behind.
    // 0666 as open(2) takes it, so the kernel applies the umask.
    m_fd = openat(m_folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Fail(errno, SystemText(errno));
        // A file system without unnamed files: a hidden name, which a later save removes if this one is killed.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            const std::string candidate = TemporaryName();
            m_fd = openat(m_folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (m_fd >= 0) m_named = candidate;
            else if (errno != EEXIST) break;
        }
        if (m_fd < 0) return Fail(errno, SystemText(errno));
    }
    // Held while the save lives, whatever name the file gets: the next save
    // removes a temporary nobody holds.
    const struct flock lock = WholeFile(F_WRLCK);
    fcntl(m_fd, F_OFD_SETLK, &lock);
    return true;
}

void KVAtomicFile::RemoveLeftTemporaries() {
    const int listing = openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* folder = fdopendir(listing);
    if (!folder) {
        close(listing);
        return;
    }
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = readdir(folder)) {
        if (!IsTemporary(entry->d_name)) continue;
        struct stat st {};
        if (fstatat(listing, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        bool left = now - std::chrono::system_clock::from_time_t(st.st_mtime) >= kStaleAfter;
        const int fd = openat(listing, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct flock lock = WholeFile(F_RDLCK);
            if (fcntl(fd, F_OFD_GETLK, &lock) == 0) left = lock.l_type == F_UNLCK;
            close(fd);
        }
        if (left) unlinkat(listing, entry->d_name, 0);
    }
    closedir(folder);
}

bool KVAtomicFile::WriteOut(const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, "cannot be written: " + SystemText(errno));
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool KVAtomicFile::FlushBuffer() {
    const bool written = WriteOut(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
    return written;
}

bool KVAtomicFile::Write(const void* data, size_t size) {
    if (m_fd < 0 || m_failed) return false;
    const char* bytes = static_cast<const char*>(data);
    if (m_buffer.size() + size > kBufferSize) {
        if (!FlushBuffer()) return false;
        // Large pieces go out from the caller's memory, without a copy.
        if (size >= kBufferSize) return WriteOut(bytes, size);
    }
    m_buffer.append(bytes, size);
    return true;
}

bool KVAtomicFile::LinkIntoPlace() {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    // 0 or errno: the unnamed file gets `name`, which must not exist.
    const auto link = [&](const std::string& name) {
        if (linkat(AT_FDCWD, self.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
        if (errno == ENOENT && linkat(m_fd, "", m_folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
        return errno;
    };
    if (!m_exists) {
        // A new file: linked straight to its name, which nobody may have taken meanwhile.
        const int error = m_named.empty() ? link(m_name)
                          : linkat(m_folder, m_named.c_str(), m_folder, m_name.c_str(), 0) == 0 ? 0
                                                                                               : errno;
        if (error == EEXIST) return Fail(error, "was made by another program while it was saved; it is left as it is");
        if (error != 0) return Fail(error, "cannot be put in place: " + SystemText(error));
        return true;
    }
    struct stat now {};
    if (fstatat(m_folder, m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != m_target.st_dev ||
        now.st_ino != m_target.st_ino || now.st_nlink > 1)
        return Fail(EAGAIN, "was replaced or linked by another program while it was saved; it is left as it is");
    // The complete file gets a hidden name only for the moment before the rename.
    for (int attempt = 0; m_named.empty(); ++attempt) {
        const std::string candidate = TemporaryName();
        const int error = link(candidate);
        if (error == 0) m_named = candidate;
        else if (error != EEXIST || attempt == 100) return Fail(error, "cannot be put in place: " + SystemText(error));
    }
    if (renameat(m_folder, m_named.c_str(), m_folder, m_name.c_str()) != 0)
        return Fail(errno, "cannot be replaced: " + SystemText(errno));
    m_named.clear();
    return true;
}

// The new name is on the disk only once the folder is.
bool KVAtomicFile::FlushFolder() {
    const int folder = openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return Fail(errno, "is saved, but its folder cannot be flushed to the disk: " + SystemText(errno));
    const int flushed = fsync(folder);
    const int error = errno;
    close(folder);
    // EINVAL: a file system that keeps no folders to flush.
    if (flushed != 0 && error != EINVAL)
        return Fail(error, "is saved, but its folder cannot be flushed to the disk: " + SystemText(error));
    return true;
}

bool KVAtomicFile::Commit() {
    if (m_fd < 0 || m_failed || !FlushBuffer()) {
        Discard();
        return false;
    }
    bool ok = true;
    if (m_exists && fchmod(m_fd, m_target.st_mode & 07777) != 0) ok = Fail(errno, "cannot be written: " + SystemText(errno));
    if (ok && fsync(m_fd) != 0) ok = Fail(errno, "cannot be written: " + SystemText(errno));
    ok = ok && LinkIntoPlace() && FlushFolder();
    Discard();
    return ok;
}

void KVAtomicFile::Discard() {
    const int error = errno;
    if (!m_named.empty()) {
        unlinkat(m_folder, m_named.c_str(), 0);
        m_named.clear();
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_folder >= 0) {
        ::close(m_folder);
        m_folder = -1;
    }
    m_name.clear();
    m_exists = false;
    m_buffer.clear();
    errno = error;
}

bool KVWriteFileAtomically(const std::string& path, std::string_view content) {
    KVAtomicFile file;
    return file.Open(path) && file.Write(content) && file.Commit();
}
