/*
 * Finds the workspace folder to start on, and names and lists the products in it. The settings
 * file's stored value passes through KVSettingsText before it is tested as a folder; when it fails
 * the test, the default folder is taken. KVListProducts scans the folder that KVProductListFolder
 * names. File system queries take an error_code, so a failed one shows as false, the default
 * folder or a shorter list instead of an exception.
 */
#include "omniburn/core/catalogue/Workspace.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <system_error>

#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

namespace fs = std::filesystem;

namespace {

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; }

// Letter case counts only as the last tie-break, which gives names differing in case alone a fixed
// order: "ABC" comes before "abc", and both before "abc1", because a prefix precedes the longer
// name.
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

std::wstring KVUserSettingsFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    // Only an absolute path counts; an unset, empty or relative value falls back to HOME.
    if (config && *config == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.config";
    }
    return KVToWide(folder) + L"/Korvane/Omniburn.conf";
}

std::wstring KVSettingsText(const std::wstring& raw) {
    std::wstring text;
    // Starting at 1 drops one of the two signs: "@@lab" becomes "@lab", while "@lab" stays as it
    // is.
    size_t i = raw.rfind(L"@@", 0) == 0 ? 1 : 0;
    for (; i < raw.size(); ++i) {
        // A backslash that ends the text has nothing to escape and is kept.
        if (raw[i] != L'\\' || i + 1 == raw.size()) {
            text += raw[i];
            continue;
        }
        const wchar_t next = raw[++i];
        switch (next) {
        case L'0': text += L'\0'; break;
        case L'a': text += L'\a'; break;
        case L'b': text += L'\b'; break;
        case L'f': text += L'\f'; break;
        case L'n': text += L'\n'; break;
        case L'r': text += L'\r'; break;
        case L't': text += L'\t'; break;
        case L'v': text += L'\v'; break;
        // Takes up to four hex digits and leaves i on the last one, for the outer loop to step
        // past. "\x41" gives 4 * 16 + 1 = 65, 'A'; without any digit the escape adds nothing.
        case L'x': {
            unsigned value = 0;
            size_t digits = 0;
            for (; i + 1 < raw.size() && digits < 4 && std::iswxdigit(static_cast<wint_t>(raw[i + 1])); ++digits, ++i) {
                const wchar_t c = raw[i + 1];
                value = value * 16 + (c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10);
            }
            if (digits > 0) text += static_cast<wchar_t>(value);
            break;
        }
        default: text += next; break;  // \\ and \" stand for themselves
        }
    }
    return text;
}

std::wstring KVStartupWorkspaceFolder(const std::wstring& userSettingsFile) {
    CPrivateProfile settings;
    settings.SetFileName(userSettingsFile.c_str(), 0);
    const std::wstring stored = KVSettingsText(settings.GetString(L"Properties", L"Workspace1", L""));
    std::error_code error;
    const fs::path folder = NativePath(stored);
    if (stored.empty() || !fs::is_directory(folder, error)) return KVDefaultWorkspaceFolder();
    // The host joins names to the folder with '/': no trailing one here.
    std::string absolute = fs::absolute(folder, error).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return KVToWide(absolute);
}

std::wstring KVProductListFolder(const std::wstring& workspace) { return workspace + L"/ProductList"; }

std::wstring KVProductIniPath(const std::wstring& productListFolder, const std::wstring& product) {
    return productListFolder + L"/" + product + L".ini";
}

bool KVEnsureFolder(const std::wstring& folder) {
    std::error_code error;
    const fs::path path = NativePath(folder);
    // symlink_status looks at the link itself, so a dangling link counts as existing and nothing
    // is created. create_directory makes one level only: the parent must be there.
    if (!fs::exists(fs::symlink_status(path, error))) fs::create_directory(path, error);
    return fs::is_directory(path, error);
}

std::vector<std::wstring> KVListProducts(const std::wstring& productListFolder) {
    std::vector<std::wstring> products;
    std::error_code error;
    // The body reuses error, but increment sets it anew before the condition reads it, so one
    // unreadable entry does not end the scan.
    for (fs::directory_iterator it(NativePath(productListFolder), error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error)) continue;
        const std::wstring name = KVToWide(it->path().filename().string());
        if (name.find(L".ini") == std::wstring::npos) continue;
        // "a.ini" is listed as "a", but "a.ini.bak" keeps its whole name.
        const bool endsInIni = name.size() >= 4 && name.compare(name.size() - 4, 4, L".ini") == 0;
        products.push_back(endsInIni ? name.substr(0, name.size() - 4) : name);
    }
    std::sort(products.begin(), products.end(), ListedBefore);
    return products;
}
