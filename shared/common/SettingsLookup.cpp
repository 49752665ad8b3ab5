/*
 * Finds a library's settings file and the folder its relative paths count from. A file named by
 * the environment wins outright; otherwise an installed module's settings folders are tried in
 * order, and the place beside the module is the last resort. Each place looked at goes into
 * searched, so a caller can list them when exists stays false.
 */
#include "shared/common/SettingsLookup.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shared/common/InstallLayout.h"
#include "shared/common/ModulePath.h"
#include "shared/common/XdgFolders.h"

namespace fs = std::filesystem;

namespace {

std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return (error ? fs::path(path) : absolute).lexically_normal().string();
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

SKVSettingsFile KVFindSettingsFile(const std::string& name, const char* variable, const std::string& moduleFolder) {
    SKVSettingsFile found;
    // An empty variable counts as unset. A set one ends the search even when its file is missing;
    // exists is then false.
    if (const char* named = variable ? std::getenv(variable) : nullptr; named && *named) {
        found.path = Absolute(named);
        found.base = KVDirectoryOf(found.path);
        found.exists = IsFile(found.path);
        found.named = true;
        found.searched.push_back(found.path);
        return found;
    }
    const std::string beside = Absolute((moduleFolder.empty() ? std::string(".") : moduleFolder) + "/" + name);
    const SKVInstallation installation = KVInstallationOf(moduleFolder);
    if (installation.Installed()) {
        std::vector<std::string> folders;
        if (const std::string user = KVUserFolder(EKVUserFolder::Config); !user.empty()) folders.push_back(user);
        folders.push_back(installation.SystemSettings());
        for (const std::string& folder : folders) {
            const std::string path = folder + "/" + name;
            found.searched.push_back(path);
            if (!IsFile(path)) continue;
            found.path = path;
            found.exists = true;
            found.base = KVUserFolder(EKVUserFolder::State);
            // When there is no state folder and none can be made, relative paths count from the
            // folder of the file found.
            if (found.base.empty() || !KVMakeUserFolder(found.base)) found.base = KVDirectoryOf(path);
            return found;
        }
    }
    found.searched.push_back(beside);
    found.path = beside;
    found.base = KVDirectoryOf(beside);
    found.exists = IsFile(beside);
    return found;
}
