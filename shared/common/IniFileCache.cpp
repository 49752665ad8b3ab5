#include "shared/common/IniFileCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

#include "shared/common/IniFile.h"

namespace kvini {

namespace {

// Settings files of a process are few; a workspace of many products only
// reads the ones used last again.
constexpr size_t kMaxFiles = 64;

struct SIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static SIdentity Of(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }
    bool operator==(const SIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

struct SEntry {
    SIdentity identity;
    std::string content;
    std::shared_ptr<const CSnapshot> snapshot;
    bool settled = false;  // the file had stood still for the settling window when it was read
    uint64_t lastUse = 0;
};

// Whether a file changed at `changed` had stood still long enough at
// `readAt` for any later change to give it another change time.
bool Settled(const timespec& changed, const timespec& readAt) {
    const auto window = changed.tv_nsec != 0 ? kFineSettle : kCoarseSettle;
    return Nanoseconds(changed) + std::chrono::nanoseconds(window).count() <= Nanoseconds(readAt);
}

std::shared_ptr<const CSnapshot> NoFile() {
    static const auto none = std::make_shared<const CSnapshot>();
    return none;
}

// The whole file and what fstat says of the descriptor it was read from.
std::optional<std::string> ReadAll(const std::string& path, struct stat& st) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    bool ok = fstat(fd, &st) == 0;
    if (ok) content.reserve(static_cast<size_t>(st.st_size));
    char buffer[16384];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) content.append(buffer, static_cast<size_t>(n));
        else if (n == 0) break;
        else if (errno != EINTR) ok = false;
    }
    close(fd);
    if (!ok) return std::nullopt;
    return content;
}

class CCache {
public:
    std::shared_ptr<const CSnapshot> Current(const std::string& path) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) return NoFile();
        const SIdentity now = SIdentity::Of(st);
        std::shared_ptr<const CSnapshot> previous;
        std::string previousContent;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto it = m_files.find(path);
            if (it != m_files.end()) {
                SEntry& entry = it->second;
                entry.lastUse = ++m_uses;
                if (entry.settled && entry.identity == now) return entry.snapshot;
                previous = entry.snapshot;
                previousContent = entry.content;
            }
        }
        timespec readAt{};
        clock_gettime(CLOCK_REALTIME, &readAt);
        struct stat read{};
        std::optional<std::string> content = ReadAll(path, read);
        if (!content) return NoFile();
        // What is not a regular file (a device, a FIFO) is read at every call.
        if (!S_ISREG(read.st_mode)) return std::make_shared<const CSnapshot>(CSnapshot::OfText(*content));
        SEntry entry;
        entry.identity = SIdentity::Of(read);
        entry.settled = Settled(read.st_ctim, readAt);
        entry.snapshot = previous && previousContent == *content ? previous
                                                                 : std::make_shared<const CSnapshot>(CSnapshot::OfText(*content));
        entry.content = std::move(*content);
        std::shared_ptr<const CSnapshot> snapshot = entry.snapshot;
        std::lock_guard<std::mutex> lock(m_mutex);
        entry.lastUse = ++m_uses;
        m_files.insert_or_assign(path, std::move(entry));
        if (m_files.size() > kMaxFiles) EvictLeastRecent();
        return snapshot;
    }

    void Forget(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.erase(path);
    }

    // Frees every kept file, buckets included.
    void Drop() {
        std::unordered_map<std::string, SEntry> none;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.swap(none);
    }

private:
    void EvictLeastRecent() {
        auto oldest = m_files.begin();
        for (auto it = m_files.begin(); it != m_files.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        m_files.erase(oldest);
    }

    std::mutex m_mutex;
    std::unordered_map<std::string, SEntry> m_files;
    uint64_t m_uses = 0;
};

// The cache itself is never destroyed: threads may still read settings while
// the process exits. What it keeps is freed when the library that holds it is
// unloaded (a board library or plug-in compiles the engine in) or the process
// ends; a read after that reads the file again.
alignas(CCache) unsigned char g_cacheStorage[sizeof(CCache)];
CCache* g_cache = nullptr;

CCache& Cache() {
    static CCache* cache = g_cache = new (g_cacheStorage) CCache;
    return *cache;
}

__attribute__((destructor)) void DropKeptFiles() {
    if (g_cache) g_cache->Drop();
}

}  // namespace

std::shared_ptr<const CSnapshot> CurrentSnapshot(const std::string& path) { return Cache().Current(path); }

void ForgetSnapshot(const std::string& path) { Cache().Forget(path); }

}  // namespace kvini
