#include "hublane/HublaneConfig.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "shared/ModulePath.h"
#include "shared/PrivateProfile.h"
#include "shared/TextConvert.h"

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
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = Trim(list.substr(start, end - start));
        if (!name.empty()) {
            std::filesystem::path path(name);
            if (path.is_relative()) path = std::filesystem::path(base) / path;
            const std::string normal = path.lexically_normal().string();
            if (std::find(paths.begin(), paths.end(), normal) == paths.end()) paths.push_back(normal);
        }
        start = end + 1;
    }
    return paths;
}

}  // namespace

std::string HublaneHome() {
    return KVModuleDirectoryOf(reinterpret_cast<const void*>(&HublaneHome));
}

SHublaneConfig ReadHublaneConfig(const std::string& home) {
    SHublaneConfig config;
    std::string file = home + "/Hublane.ini";
    if (const char* named = std::getenv("HUBLANE_CONFIG"); named && *named) file = named;

    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        if (std::getenv("HUBLANE_CONFIG") && *std::getenv("HUBLANE_CONFIG"))
            config.problem = "the settings file " + file + " named by HUBLANE_CONFIG does not exist";
        config.libraries = SplitLibraries(DEFAULT_BOARD_LIBRARIES, home);
        return config;
    }
    config.file = std::filesystem::absolute(file, error).lexically_normal().string();

    CPrivateProfile profile;
    profile.SetFileName(KVToWide(config.file).c_str(), 0);
    // An absent key means the default list; an empty value means no library.
    const std::string list =
        KVToNarrow(profile.GetString(L"Main", L"BoardLibraries", KVToWide(DEFAULT_BOARD_LIBRARIES).c_str()));
    config.libraries = SplitLibraries(list, home);
    const std::string log = Trim(KVToNarrow(profile.GetString(L"Main", L"Log", L"")));
    if (!log.empty()) {
        std::filesystem::path path(log);
        if (path.is_relative()) path = std::filesystem::path(KVDirectoryOf(config.file)) / path;
        config.logFile = path.lexically_normal().string();
    }
    return config;
}

}  // namespace hublane
