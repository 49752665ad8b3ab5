#pragma once
// The workspace folder: the plug-in libraries and the "ProductList" folder
// with one INI file per product.

#include <string>
#include <vector>

// "workspace" beside the running executable, created when missing. An
// installed program uses it only when it is already there and writable;
// otherwise $XDG_DATA_HOME/omniburn/workspace, made on first use as a copy
// of the installation's demo workspace (DefaultWorkspace.cpp).
std::wstring KVDefaultWorkspaceFolder();

// The window's per-user settings file, where the Properties dialog keeps
// its workspace list: $XDG_CONFIG_HOME (else ~/.config), then
// "/Korvane/Omniburn.conf".
std::wstring KVUserSettingsFile();
// The workspace both front ends start on: [Properties] Workspace1 of that
// file (read through the INI engine) when it names an existing folder, as
// an absolute path without a trailing '/'; else the default folder.
std::wstring KVStartupWorkspaceFolder(const std::wstring& userSettingsFile = KVUserSettingsFile());
// A string value as Qt's settings write it into an INI file, read back:
// the escapes \\ \" \0 \a \b \f \n \r \t \v and \xHHHH undone, and
// the '@' a leading '@' is doubled with made single again. (The INI engine
// has already taken off the quotes around a value with ',', ';' or '='.)
std::wstring KVSettingsText(const std::wstring& raw);
// The workspace folder followed by "/ProductList".
std::wstring KVProductListFolder(const std::wstring& workspace);
// The product list folder, "/", the product name and ".ini".
std::wstring KVProductIniPath(const std::wstring& productListFolder, const std::wstring& product);

// Creates the folder when nothing of that name exists; true when a folder is there afterwards.
bool KVEnsureFolder(const std::wstring& folder);

// The products of a product list folder: every file whose name contains
// ".ini" (the pattern "*.ini*", case-sensitive), named without a final
// ".ini"; sorted without regard to ASCII letter case.
std::vector<std::wstring> KVListProducts(const std::wstring& productListFolder);
