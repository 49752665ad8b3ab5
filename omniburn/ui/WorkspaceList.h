#pragma once
// The workspace folders the Properties dialog remembers, most recent first,
// in the per-user settings: QSettings("Korvane", "Omniburn"), group
// "Properties", keys "Workspace1" to "Workspace5".

#include <QStringList>

#include <string>

namespace KVWorkspaceList {

inline constexpr int MAX_ENTRIES = 5;

// The stored entries up to the first empty one.
QStringList Load();
// Writes the first MAX_ENTRIES items as Workspace1, Workspace2, ...; the
// entries after them stay as they are.
void Save(const QStringList& items);

}  // namespace KVWorkspaceList

// The file QSettings keeps the list in (~/.config/Korvane/Omniburn.conf),
// which KVStartupWorkspaceFolder (omniburn/core/catalogue/Workspace.h) reads as the
// command-line tool does.
std::wstring KVPropertiesFile();
