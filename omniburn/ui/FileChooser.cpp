#include "omniburn/ui/FileChooser.h"

#include <QFileDialog>
#include <QStringList>

#include "omniburn/ui/QtText.h"

QString KVChooserFilter(const std::vector<FileFilter>& filters) {
    QStringList parts;
    for (const FileFilter& filter : filters) {
        QString pattern = KVQt(filter.pattern);
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        parts << KVQt(filter.label) + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return parts.join(QStringLiteral(";;"));
}

namespace {

bool Choose(QWidget* parent, const std::vector<FileFilter>& filters, bool save, std::wstring& path) {
    QFileDialog dialog(parent, save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    dialog.setNameFilter(KVChooserFilter(filters));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = KVWide(dialog.selectedFiles().constFirst());
    return true;
}

}  // namespace

bool KVChooseFileToOpen(QWidget* parent, const std::vector<FileFilter>& filters, std::wstring& path) {
    return Choose(parent, filters, false, path);
}

bool KVChooseFileToSave(QWidget* parent, const std::vector<FileFilter>& filters, std::wstring& path) {
    return Choose(parent, filters, true, path);
}
