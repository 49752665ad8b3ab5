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
