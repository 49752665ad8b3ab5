/*
 * Works out the per-user folders from the environment, or from the home folder when a variable
 * does not help, and creates a folder on request.
 */
#include "shared/common/XdgFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    // The entry's texts lie in this buffer, so pw_dir must be copied into the returned string
    // before the buffer goes away.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/')
        return found->pw_dir;
    return {};
}

}  // namespace

std::string KVUserFolder(EKVUserFolder kind) {
    struct SPlace {
        const char* variable;
        const char* underHome;
    };
    static const SPlace places[] = {
        {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"}, {"XDG_STATE_HOME", "/.local/state"}};
    // The enum's value is the index, so the rows above must keep the order of EKVUserFolder.
    const SPlace& place = places[static_cast<int>(kind)];
    if (const char* value = std::getenv(place.variable); value && *value == '/') return std::string(value) + "/omniburn";
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + place.underHome + "/omniburn";
}

bool KVMakeUserFolder(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const size_t slash = folder.find_last_of('/');
    // Parents are made first; slash > 0 ends the recursion before the root.
    if (slash != std::string::npos && slash > 0 && !KVMakeUserFolder(folder.substr(0, slash))) return false;
    // EEXIST means something appeared since the stat above, so a second stat checks that it is a
    // folder.
    if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return false;
}
