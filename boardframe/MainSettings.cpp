/*
 * Finds the settings file, then reads the board count and log path from its [Main] section,
 * keeping a count out of range as a problem text instead of failing.
 */
#include "boardframe/MainSettings.h"

#include <algorithm>
#include <filesystem>

#include "shared/common/PrivateProfile.h"
#include "shared/common/SettingsLookup.h"
#include "shared/common/TextConvert.h"

SKVMainSettings KVReadMainSettings(const SKVMainDefaults& defaults, const std::string& home) {
    SKVMainSettings main;
    const SKVSettingsFile file = KVFindSettingsFile(defaults.fileName, defaults.variable, home);
    main.file = file.path;
    main.base = file.base;
    main.exists = file.exists;
    // Without a file the count stays 0; the library's default count applies only to a file that
    // lacks the key.
    if (!main.exists) return main;

    CPrivateProfile profile;
    profile.SetFileName(KVToWide(main.file).c_str(), 0);
    const int count = profile.GetInt(L"Main", L"BoardCount", defaults.boardCount);
    // With a limit of 64, 65 becomes 64 and -1 becomes 0, and both leave a problem text.
    main.boardCount = std::clamp(count, 0, defaults.maxBoards);
    if (count != main.boardCount)
        main.problem = "[Main] BoardCount=" + KVToNarrow(profile.GetString(L"Main", L"BoardCount", L"")) +
                       (count < 0 ? " is no board count"
                                  : " is above " + std::to_string(defaults.maxBoards) + ", the most boards there may be");
    const std::string log = KVToNarrow(profile.GetString(L"Main", L"Log", L""));
    if (!log.empty()) {
        std::filesystem::path path(log);
        if (path.is_relative()) path = std::filesystem::path(main.base) / path;
        // Resolves dots by text alone: base /a/b with ../c.log gives /a/c.log.
        main.logFile = path.lexically_normal().string();
    }
    return main;
}
