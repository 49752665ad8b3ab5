/*
 * Finds the text that names the records server, the environment before the workspace's settings
 * file, and parses it only on request. The source travels with the text, and so does the rule that
 * a password is accepted from the environment but not from the file.
 */
#include "omniburn/recordserver/ServerSetting.h"

#include <cstdlib>

#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

std::optional<ServerSettingText> KVRecordsServerSettingOf(const std::wstring& workspaceFolder) {
    const char* chosen = std::getenv("OMNIBURN_RECORDS_SERVER");
    // A variable that is set but empty counts as unset.
    if (chosen && *chosen) return ServerSettingText{chosen, "OMNIBURN_RECORDS_SERVER", true};
    const std::wstring file = workspaceFolder + L"/" + KVToWide(KV_WORKSPACE_SETTINGS_FILE);
    CPrivateProfile settings;
    settings.SetFileName(file.c_str(), 1);
    const std::string setting = KVToNarrow(settings.GetString(L"Records", L"Server", L""));
    if (setting.empty()) return std::nullopt;
    return ServerSettingText{setting, KVToNarrow(file) + " [Records] Server", false};
}

std::optional<ServerAddress> KVRecordsServerOf(const std::wstring& workspaceFolder) {
    const std::optional<ServerSettingText> text = KVRecordsServerSettingOf(workspaceFolder);
    if (!text) return std::nullopt;
    return text->Parse();
}
