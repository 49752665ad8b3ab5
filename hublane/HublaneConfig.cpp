/*
 * Turns the settings file, or the defaults when there is none, into normalised library paths and a
 * log path. ReadHublaneConfig first settles the folder for the board libraries, then looks for the
 * file and reads two keys of its Main section. Relative library names are joined to the boards
 * folder, but a relative log path to the settings' own base. Nothing is cached, so each call sees
 * the file as it is then.
 */
#include "hublane/HublaneConfig.h"

#include <algorithm>
#include <filesystem>

#include "shared/common/InstallLayout.h"
#include "shared/common/ModulePath.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/SettingsLookup.h"
#include "shared/common/TextConvert.h"

namespace hublane {
namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Names separated by ';', each taken relative to `base` unless absolute.
std::vector<std::string> SplitLibraries(const std::string& list, const std::string& base) {
    std::vector<std::string> paths;
    size_t start = 0;
    // With `<=` a list ending in ';' gets one more round for the empty piece behind it, which is
    // skipped. "a.so; ;b.so" gives two paths.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = Trim(list.substr(start, end - start));
        if (!name.empty()) {
            std::filesystem::path path(name);
            if (path.is_relative()) path = std::filesystem::path(base) / path;
            const std::string normal = path.lexically_normal().string();
            // Comparing after normalising makes "a.so" and "./a.so" one entry, kept at its first
            // position; listed twice, its boards would be counted twice.
            if (std::find(paths.begin(), paths.end(), normal) == paths.end()) paths.push_back(normal);
        }
        start = end + 1;
    }
    return paths;
}

}  // namespace

std::string HublaneHome() {
    // The address of a function in this module leads to the folder of the library itself, not that
    // of the host program.
    return KVModuleDirectoryOf(reinterpret_cast<const void*>(&HublaneHome));
}

SHublaneConfig ReadHublaneConfig(const std::string& home) {
    SHublaneConfig config;
    // An installed Hublane keeps its board libraries in their own folder.
    const SKVInstallation installation = KVInstallationOf(home);
    const std::string boards = installation.Installed() ? installation.BoardLibraries() : home;
    const SKVSettingsFile settings = KVFindSettingsFile("Hublane.ini", "HUBLANE_CONFIG", home);
    if (!settings.exists) {
        // Only a file that was asked for by name and is missing counts as a problem; having none
        // at all quietly gives the defaults.
        if (settings.named)
            config.problem = "the settings file " + settings.path + " named by HUBLANE_CONFIG does not exist";
        config.libraries = SplitLibraries(DEFAULT_BOARD_LIBRARIES, boards);
        return config;
    }
    config.file = settings.path;

    CPrivateProfile profile;
    profile.SetFileName(KVToWide(config.file).c_str(), 0);
    // An absent key means the default list; an empty value means no library.
    const std::string list =
        KVToNarrow(profile.GetString(L"Main", L"BoardLibraries", KVToWide(DEFAULT_BOARD_LIBRARIES).c_str()));
    config.libraries = SplitLibraries(list, boards);
    const std::string log = Trim(KVToNarrow(profile.GetString(L"Main", L"Log", L"")));
    if (!log.empty()) {
        std::filesystem::path path(log);
        if (path.is_relative()) path = std::filesystem::path(settings.base) / path;
        config.logFile = path.lexically_normal().string();
    }
    return config;
}

}  // namespace hublane
