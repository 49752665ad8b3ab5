/*
 * Builds the product paths, makes folders and lists products. Wide strings become native paths
 * before they reach the file system, and its errors go into an error_code, so a folder that cannot
 * be read gives an empty list.
 */
#include "omniburn/core/Workspace.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "shared/TextConvert.h"

namespace fs = std::filesystem;

namespace {

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

// Gives std::sort a strict order: "ab" precedes "ABC" because it is shorter, and "AB" and "ab",
// equal but for case, fall back to the raw comparison.
bool ListedBefore(const std::wstring& a, const std::wstring& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const wchar_t x = AsciiLower(a[i]), y = AsciiLower(b[i]);
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

fs::path NativePath(const std::wstring& path) { return fs::path(KVToNarrow(path)); }

}  // namespace

std::wstring KVProductListFolder(const std::wstring& workspace) { return workspace + L"/ProductList"; }

std::wstring KVProductIniPath(const std::wstring& productListFolder, const std::wstring& product) {
    return productListFolder + L"/" + product + L".ini";
}

bool KVEnsureFolder(const std::wstring& folder) {
    std::error_code error;
    const fs::path path = NativePath(folder);
    // symlink_status counts a dangling link as existing, so nothing is created in its place. Only
    // the last folder level is made.
    if (!fs::exists(fs::symlink_status(path, error))) fs::create_directory(path, error);
    return fs::is_directory(path, error);
}

std::vector<std::wstring> KVListProducts(const std::wstring& productListFolder) {
    std::vector<std::wstring> products;
    std::error_code error;
    for (fs::directory_iterator it(NativePath(productListFolder), error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) continue;
        const std::wstring name = KVToWide(it->path().filename().string());
        if (name.find(L".ini") == std::wstring::npos) continue;
        // "a.ini" becomes "a", while "a.ini.bak" passes the filter above and keeps its whole name.
        const bool endsInIni = name.size() >= 4 && name.compare(name.size() - 4, 4, L".ini") == 0;
        products.push_back(endsInIni ? name.substr(0, name.size() - 4) : name);
    }
    std::sort(products.begin(), products.end(), ListedBefore);
    return products;
}
