/*
 * Works out, from the folder a module sits in, the prefix of the installation around it.
 * KVInstallationOf strips a known folder tail and accepts what remains only if the data folder
 * exists beneath it. The path methods then join text without touching the disk, so their results
 * mean something only while Installed() is true.
 */
#include "shared/common/InstallLayout.h"

#include <filesystem>
#include <system_error>

#ifndef OMNIBURN_INSTALL_BIN_DIR
#error "InstallLayout.cpp needs the install folders (omniburn_install_layout)"
#endif

namespace {

// `folder` without the trailing "/tail", or empty when it does not end so.
std::string PrefixBefore(const std::string& folder, const std::string& tail) {
    const std::string suffix = "/" + tail;
    // The strict size test also turns away a folder equal to the suffix, since its prefix would be
    // empty, the same answer as no match.
    if (folder.size() <= suffix.size() || folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    return folder.substr(0, folder.size() - suffix.size());
}

}  // namespace

std::string SKVInstallation::BoardLibraries() const { return prefix + "/" OMNIBURN_INSTALL_BOARDS_DIR; }
std::string SKVInstallation::Plugins() const { return prefix + "/" OMNIBURN_INSTALL_PLUGINS_DIR; }
std::string SKVInstallation::Data() const { return prefix + "/" OMNIBURN_INSTALL_DATA_DIR; }
std::string SKVInstallation::SystemSettings() const { return KVSystemSettingsFolderOf(prefix) + "/omniburn"; }

// "/srv/root/usr" gives "/srv/root/etc". Plain "/usr" leaves an empty root, hence the separate
// test, and gives "/etc".
std::string KVSystemSettingsFolderOf(const std::string& prefix) {
    // A prefix ".../usr" is a system's (or a scratch root's, as dpkg -x makes
    // it): its settings are in the etc beside usr.
    if (const std::string root = PrefixBefore(prefix, "usr"); !root.empty() || prefix == "/usr") return root + "/etc";
    if (prefix.rfind("/opt/", 0) == 0) return "/etc" + prefix;
    return prefix + "/etc";
}

SKVInstallation KVInstallationOf(const std::string& moduleFolder) {
    std::error_code error;
    // Resolves symbolic links and dots first, because the tails are compared as plain text.
    std::string folder = std::filesystem::weakly_canonical(moduleFolder, error).string();
    if (error) folder = moduleFolder;
    for (const char* tail : {OMNIBURN_INSTALL_BOARDS_DIR, OMNIBURN_INSTALL_PLUGINS_DIR, OMNIBURN_INSTALL_LIB_DIR,
                             OMNIBURN_INSTALL_BIN_DIR}) {
        const std::string prefix = PrefixBefore(folder, tail);
        if (prefix.empty()) continue;
        SKVInstallation installation{prefix};
        if (std::filesystem::is_directory(installation.Data(), error)) return installation;
    }
    return {};
}
