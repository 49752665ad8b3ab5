#pragma once
// The open and save choosers of the window, with the type lists the
// programming host hands over. Each purpose ("Load", "Dump", "Save",
// "Editor") remembers the folder its chooser was last confirmed in, in the
// per-user settings (group "Folders"), and opens there next time.

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "omniburn/core/ProgrammingView.h"

// The type list as a chooser's filter: "Binary(.bin) (*.bin);;...". "*.*"
// becomes "*": a Linux file name need not have a dot.
QString KVChooserFilter(const std::vector<FileFilter>& filters);

// The file a chooser's answer names. Qt shows a name's bytes that are no
// UTF-8 as U+FFFD, which names nothing: each part of the path that names
// nothing is matched against the entries of its folder as Qt shows them,
// and one that matches exactly one entry is that entry's bytes. A part
// that matches none stays as it is (a new file's name).
std::wstring KVChosenPath(const QString& chosen);

// The folder a chooser for `purpose` opens in: the remembered one while it
// exists, else `fallback`.
QString KVChooserFolder(const QString& purpose, const QString& fallback);

// An existing file; false when cancelled.
bool KVChooseFileToOpen(QWidget* parent, const QString& purpose, const QString& fallbackFolder,
                        const std::vector<FileFilter>& filters, std::wstring& path);
// A file to write, after asking before an existing one is replaced; false
// when cancelled. `path` comes in with a suggested file (or empty) and goes
// out with the chosen one; a name typed without extension gets
// `defaultExtension` (none when empty).
bool KVChooseFileToSave(QWidget* parent, const QString& purpose, const QString& fallbackFolder,
                        const std::vector<FileFilter>& filters, const std::wstring& defaultExtension,
                        std::wstring& path);
