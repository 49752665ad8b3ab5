/*
 * Answers who and where this process is, and makes record identifiers. The name functions don't
 * report failure: each falls back to a lesser answer, KVLoginName ending in KVOsUserName, which
 * ends in the bare user number.
 */
#include "omniburn/records/StationIdentity.h"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <vector>

std::string KVStationName() {
    // Zero-filled with the last byte held back, since gethostname may leave a cut name without a
    // terminator.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "unknown";
    return name;
}

std::string KVOsUserName() {
    const uid_t uid = geteuid();
    // sysconf gives -1 when the system sets no limit; 16384 bytes then serve.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        found->pw_name[0])
        return found->pw_name;
    return std::to_string(uid);
}

std::string KVLoginName() {
    char name[256] = {};
    if (getlogin_r(name, sizeof name) == 0 && name[0]) return name;
    for (const char* variable : {"LOGNAME", "USER"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return KVOsUserName();
}

std::string KVNewRecordUid() {
    uint8_t bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may return fewer bytes than asked, so the loop resumes at `filled`; an
        // interrupted call is simply repeated.
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0) {
            filled += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No kernel source of randomness: the C++ library's own device.
            std::random_device device;
            for (; filled < sizeof bytes; ++filled) bytes[filled] = static_cast<uint8_t>(device());
        }
    }
    static const char kHex[] = "0123456789abcdef";
    std::string uid;
    for (uint8_t b : bytes) {
        // High half first: byte 0x3f adds "3f".
        uid += kHex[b >> 4];
        uid += kHex[b & 15];
    }
    return uid;
}
