/*
 * Keeps a short list of folders in the per-user settings, one numbered key for each, and tells
 * which file holds them.
 */
#include "omniburn/ui/WorkspaceList.h"

#include <QSettings>

#include "omniburn/ui/QtText.h"

namespace {

QString Key(int number) { return QStringLiteral("Workspace%1").arg(number); }

}  // namespace

namespace KVWorkspaceList {

QStringList Load() {
    QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
    settings.beginGroup(QStringLiteral("Properties"));
    QStringList items;
    for (int i = 1; i <= MAX_ENTRIES; ++i) {
        const QString value = settings.value(Key(i)).toString();
        // No length is stored, so a missing or empty key ends the list, and entries behind a gap
        // are not read.
        if (value.isEmpty()) break;
        items << value;
    }
    return items;
}

void Save(const QStringList& items) {
    QSettings settings(QStringLiteral("Korvane"), QStringLiteral("Omniburn"));
    settings.beginGroup(QStringLiteral("Properties"));
    // Keys count from 1 and items from 0: items[0] goes to Workspace1. Items beyond MAX_ENTRIES
    // are dropped.
    for (int i = 0; i < MAX_ENTRIES && i < items.size(); ++i) settings.setValue(Key(i + 1), items[i]);
}

}  // namespace KVWorkspaceList

std::wstring KVPropertiesFile() {
    return KVWide(QSettings(QStringLiteral("Korvane"), QStringLiteral("Omniburn")).fileName());
}
