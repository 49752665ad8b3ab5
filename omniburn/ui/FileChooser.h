#pragma once
// The open and save choosers of the programming page, with the type lists
// the programming host hands over.

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "omniburn/core/ProgrammingView.h"

// The type list as a chooser's filter: "Binary(.bin) (*.bin);;...". "*.*"
// becomes "*": a Linux file name need not have a dot.
QString KVChooserFilter(const std::vector<FileFilter>& filters);

// An existing file; false when cancelled.
bool KVChooseFileToOpen(QWidget* parent, const std::vector<FileFilter>& filters, std::wstring& path);
// A file to write, after asking before an existing one is replaced; no
// extension is added; false when cancelled.
bool KVChooseFileToSave(QWidget* parent, const std::vector<FileFilter>& filters, std::wstring& path);
