#pragma once
// The user's folders that log paths may name: "%MYDOCUMENT%" (the XDG
// documents folder), "%DESKTOP%" (the XDG desktop folder) and "%EXEPATH%"
// (the folder of the running program).

#include <string>

namespace droidpipe {

// XDG_DOCUMENTS_DIR of user-dirs.dirs, else $HOME/Documents.
std::string DocumentsFolder();
// XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop.
std::string DesktopFolder();
// The path with each of the three tokens replaced by its folder.
std::string ExpandFolderTokens(const std::string& path);

}  // namespace droidpipe
