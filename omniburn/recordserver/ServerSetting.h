#pragma once
// Where a workspace names its records server: OMNIBURN_RECORDS_SERVER in the
// environment, else [Records] Server in "Workspace.ini" of the workspace
// folder. Either way the records stay in the workspace's own file first.

#include <optional>
#include <string>

#include "omniburn/recordserver/ServerAddress.h"

inline constexpr char KV_WORKSPACE_SETTINGS_FILE[] = "Workspace.ini";

// The workspace's records server; none when neither names one.
std::optional<ServerAddress> KVRecordsServerOf(const std::wstring& workspaceFolder);

// The setting as it stands, not yet parsed: parsing loads libpq, which a
// process that may never talk to the server should not pay for.
struct ServerSettingText {
    std::string setting;
    std::string source;
    bool passwordAllowed = false;
    ServerAddress Parse() const { return KVParseServerAddress(setting, source, passwordAllowed); }
};
std::optional<ServerSettingText> KVRecordsServerSettingOf(const std::wstring& workspaceFolder);
