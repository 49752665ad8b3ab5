#pragma once
// What the front end's file choosers offer for the host's commands: the
// type lists of Load, of the save of an edited image and of Dump, and the
// name that save suggests. The choosers are the window's; the command-line
// tool takes its paths from its options.

#include <string>
#include <vector>

// One entry of a file chooser's type list: label "Binary(.bin)", pattern "*.bin".
struct FileFilter {
    std::wstring label;
    std::wstring pattern;
};

// Load: .qmf, .bin, Intel HEX and any file.
const std::vector<FileFilter>& KVLoadFileFilters();
// The save of an edited image: .qmf only, default extension "qmf".
const std::vector<FileFilter>& KVQmfSaveFilters();
// Dump: any file, no default extension.
const std::vector<FileFilter>& KVDumpFilters();

// The name the save of an edited image suggests: the loaded file's, ending
// in ".qmf", in its folder; empty without a loaded file.
std::wstring KVQmfSaveSuggestion(const std::wstring& loadedPath);
// The file a save of an edited image writes: the chosen name, with ".qmf"
// added unless it ends so already (the image is saved as .qmf).
std::wstring KVQmfSavePath(const std::wstring& chosen);
