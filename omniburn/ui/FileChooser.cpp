/*
 * Runs Qt's file dialog for opening and saving, and turns its answer into a path that names the
 * real file on disk. Both public choosers go through one shared routine, which sets up the
 * filters, picks the starting folder and runs the dialog. Once the dialog is confirmed, the file's
 * folder is stored under the purpose, where the next chooser for that purpose looks first.
 */
#include "omniburn/ui/FileChooser.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "omniburn/ui/QtText.h"
#include "shared/common/TextConvert.h"

QString KVChooserFilter(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& filter : filters) {
        QString pattern = KVQt(filter.pattern);
        // Only a pattern that is exactly "*.*" is rewritten; one that holds it among others goes
        // through as it is.
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        parts << KVQt(filter.label) + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

namespace {

QString Key(const QString& purpose) { return QStringLiteral("Folders/") + purpose; }

void Remember(const QString& purpose, const QString& file) {
    QSettings(QStringLiteral("Korvane"), QStringLiteral("Omniburn")).setValue(Key(purpose), QFileInfo(file).absolutePath());
}

bool Choose(QWidget* parent, const QString& purpose, const QString& fallbackFolder,
            const std::vector<FileFilter>& filters, bool save, const std::wstring& defaultExtension,
            std::wstring& path) {
    QFileDialog dialog(parent, save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    dialog.setNameFilter(KVChooserFilter(filters));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!defaultExtension.empty()) dialog.setDefaultSuffix(KVQt(defaultExtension));
    const QFileInfo suggested(KVQt(path));
    // A suggestion counts only while its folder exists. Otherwise its file name is dropped too,
    // and the dialog opens in the remembered or fallback folder.
    if (save && !path.empty() && suggested.absoluteDir().exists()) {
        dialog.setDirectory(suggested.absolutePath());
        dialog.selectFile(suggested.fileName());
    } else {
        dialog.setDirectory(KVChooserFolder(purpose, fallbackFolder));
    }
    // On cancel nothing is remembered and `path` keeps the value it came in with.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = dialog.selectedFiles().constFirst();
    Remember(purpose, chosen);
    path = KVChosenPath(chosen);
    return true;
}

// The entry of `folder` (bytes) that Qt shows as `shown`, when exactly one is; else empty.
std::string EntryShownAs(const std::string& folder, const QString& shown) {
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (!listing) return {};
    std::string found;
    int matches = 0;
    while (const dirent* entry = readdir(listing)) {
        // The scan goes on after the first match, because two names with different undecodable
        // bytes can look the same. A second match makes the answer empty, so no file is picked by
        // chance.
        if (QFile::decodeName(entry->d_name) == shown && ++matches == 1) found = entry->d_name;
    }
    closedir(listing);
    return matches == 1 ? found : std::string();
}

}  // namespace

// Rebuilds the path part by part, so each lookup runs in a folder whose own name is already
// corrected. "/data/x" splits into "", "data" and "x"; the empty first part yields the leading
// slash.
std::wstring KVChosenPath(const QString& chosen) {
    const QStringList parts = chosen.split(QLatin1Char('/'));
    std::string path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) path += '/';
        const QString& part = parts[i];
        std::string bytes = QFile::encodeName(part).toStdString();
        struct stat st {};
        // lstat asks about the name itself, so a link whose target is gone still counts as found.
        if (!part.isEmpty() && lstat((path + bytes).c_str(), &st) != 0) {
            const std::string entry = EntryShownAs(path, part);
            if (!entry.empty()) bytes = entry;
        }
        path += bytes;
    }
    return KVToWide(path);
}

QString KVChooserFolder(const QString& purpose, const QString& fallback) {
    const QString remembered = QSettings(QStringLiteral("Korvane"), QStringLiteral("Omniburn")).value(Key(purpose)).toString();
    return !remembered.isEmpty() && QFileInfo(remembered).isDir() ? remembered : fallback;
}

bool KVChooseFileToOpen(QWidget* parent, const QString& purpose, const QString& fallbackFolder,
                        const std::vector<FileFilter>& filters, std::wstring& path) {
    return Choose(parent, purpose, fallbackFolder, filters, false, L"", path);
}

bool KVChooseFileToSave(QWidget* parent, const QString& purpose, const QString& fallbackFolder,
                        const std::vector<FileFilter>& filters, const std::wstring& defaultExtension,
                        std::wstring& path) {
    return Choose(parent, purpose, fallbackFolder, filters, true, defaultExtension, path);
}
