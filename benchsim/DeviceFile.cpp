/*
 * Stands for a board's presence with a file: the board is plugged in while the file is locked by
 * this object and still has a name on disk. Plug creates and locks the file and writes the process
 * id into it, Present notices when someone deletes it, and Unplug deletes it from this side. The
 * lock belongs to the open descriptor, so it lasts until the destructor closes it, even after the
 * file is gone.
 */
#include "benchsim/DeviceFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace benchsim {

CDeviceFile::~CDeviceFile() {
    if (m_fd >= 0) close(m_fd);
}

bool CDeviceFile::Plug(const std::string& path, std::string& error) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Checked before the open below, since Plug later empties the file: a path set by mistake must
    // not cost the user its content.
    if (std::filesystem::exists(path, ignored) && !IsDeviceFile(path)) {
        error = "Device=" + path + " names a file that is not a Benchsim device file; it is left alone";
        return false;
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "its device file " + path + " cannot be created: " + std::strerror(errno);
        return false;
    }
    // Does not wait. Separate opens conflict even within one process, so a second connection to
    // the same board is refused there too.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        const long holder = Holder(path);
        error = holder > 0 ? "it is held by process " + std::to_string(holder) : "it is held by another connection";
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    // Done only under the lock, so a refused connection cannot wipe the holder's process id.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        error = "its device file " + path + " cannot be written: " + std::strerror(errno);
        close(fd);
        return false;
    }
    m_path = path;
    m_fd = fd;
    return true;
}

bool CDeviceFile::Present() const {
    struct stat own {};
    // Looks at the open file, not the path: once the last name is deleted the link count is 0,
    // even if a new file has taken the path.
    return m_fd >= 0 && fstat(m_fd, &own) == 0 && own.st_nlink > 0;
}

void CDeviceFile::Unplug() {
    struct stat own {}, named {};
    if (m_fd < 0 || fstat(m_fd, &own) != 0 || stat(m_path.c_str(), &named) != 0) return;
    // Deletes the path only if it still names the file held here. A file put there since belongs
    // to someone else and stays.
    if (own.st_dev == named.st_dev && own.st_ino == named.st_ino) unlink(m_path.c_str());
}

bool CDeviceFile::IsDeviceFile(const std::string& path) {
    struct stat info {};
    // Uses lstat, so a symbolic link is refused whatever it points to.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 24) return false;
    char text[32] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    close(fd);
    if (n < 0) return false;
    const std::string content(text, static_cast<size_t>(n));
    // An empty file passes as well, and so does one left by an earlier connection, such as "1234"
    // and a newline.
    return content.find_first_not_of("0123456789\n") == std::string::npos;
}

// Returns 0 when nobody holds the file, the process id when it can be read, and -1 when the file
// is held but has no usable number. The shared lock is just a probe, and closing the descriptor
// gives it up.
long CDeviceFile::Holder(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    long holder = 0;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char text[32] = {};
        const ssize_t n = pread(fd, text, sizeof text - 1, 0);
        holder = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        if (holder <= 0) holder = -1;
    }
    close(fd);
    return holder;
}

}  // namespace benchsim
