/*
 * Reads adapter facts from sysfs through one size-limited reader. ListAdapters scans the folder
 * for bus entries and gets each name through AdapterName, leaving out those whose name cannot be
 * opened. The frequency lookup answers 0 unless it finds exactly one cell.
 */
#include "i2cdev/AdapterDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace i2cdev {
namespace {

const char kAdapters[] = "/sys/class/i2c-adapter";

// At most `limit` bytes of a sysfs attribute; false when it cannot be read.
bool ReadAttribute(const std::string& path, size_t limit, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    content.assign(limit, '\0');
    size_t used = 0;
    // A read may return less than asked, so the loop goes on to the limit or the end, repeating a
    // call that a signal interrupted.
    while (used < limit) {
        const ssize_t n = ::read(fd, content.data() + used, limit - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    content.resize(used);
    return true;
}

std::string AdapterFolder(int bus) { return std::string(kAdapters) + "/i2c-" + std::to_string(bus); }

}  // namespace

bool AdapterName(int bus, std::string& name) {
    if (!ReadAttribute(AdapterFolder(bus) + "/name", 256, name)) return false;
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return true;
}

std::vector<SAdapter> ListAdapters() {
    std::vector<SAdapter> adapters;
    DIR* folder = ::opendir(kAdapters);
    if (!folder) return adapters;
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        // Only "i2c-" plus digits passes: "i2c-7" gives bus 7, while "i2c-" and "i2c-7a" are
        // skipped.
        if (std::strncmp(name, "i2c-", 4) != 0 || !name[4] || std::strspn(name + 4, "0123456789") != std::strlen(name + 4))
            continue;
        SAdapter adapter;
        adapter.bus = std::atoi(name + 4);
        if (AdapterName(adapter.bus, adapter.name)) adapters.push_back(adapter);
    }
    ::closedir(folder);
    // readdir promises no order.
    std::sort(adapters.begin(), adapters.end(), [](const SAdapter& a, const SAdapter& b) { return a.bus < b.bus; });
    return adapters;
}

unsigned AdapterFrequencyKHz(int bus) {
    // A device-tree property: one big-endian 32-bit cell, in Hz.
    std::string cell;
    // Asking for 8 bytes lets a longer property show itself by its size instead of being cut to 4.
    if (!ReadAttribute(AdapterFolder(bus) + "/of_node/clock-frequency", 8, cell) || cell.size() != 4) return 0;
    // Going through unsigned char stops bytes of 0x80 and above from being sign-extended.
    const auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(cell[i])); };
    const uint32_t hz = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
    // Rounds to the nearest kHz: bytes 00 06 1A 80 are 400000 Hz and give 400.
    return (hz + 500) / 1000;
}

}  // namespace i2cdev
