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
