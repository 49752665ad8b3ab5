/*
 * Finds the user's folders and puts them into paths in place of tokens. ExpandFolderTokens asks
 * for a folder only when its token occurs, and the XDG ones are looked up anew in user-dirs.dirs
 * each time, with no cache.
 */
#include "droidpipe/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "droidpipe/FileText.h"
#include "shared/common/ModulePath.h"

namespace droidpipe {

namespace {

// An empty HOME counts as unset; the password entry comes next, and "/" last, so the result is not
// empty.
std::string Home() {
    if (const char* home = getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// A folder named in user-dirs.dirs: `KEY="$HOME/Documents"` or an absolute path.
std::string XdgFolder(const char* key, const char* fallback) {
    const char* config = getenv("XDG_CONFIG_HOME");
    const std::string file = (config && *config ? std::string(config) : Home() + "/.config") + "/user-dirs.dirs";
    std::istringstream in(ReadFileText(file));
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        // Leading blanks are allowed, but the key must be followed directly by '='; commented
        // lines fail this test too.
        if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
        std::string value = line.substr(start + prefix.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME=/home/me, "$HOME/Docs/" becomes /home/me/Docs/ here and loses its last slash
        // below.
        if (value.rfind("$HOME", 0) == 0) value = Home() + value.substr(5);
        // A relative or empty value is passed over and the search goes on, so the first absolute
        // one wins. A lone "/" keeps its slash.
        if (!value.empty() && value[0] == '/') {
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            return value;
        }
    }
    return Home() + "/" + fallback;
}

void ReplaceAll(std::string& text, const std::string& token, const std::string& value) {
    // The search resumes after the inserted value; a folder whose own name held the token would
    // otherwise be replaced without end.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

}  // namespace

std::string DocumentsFolder() { return XdgFolder("XDG_DOCUMENTS_DIR", "Documents"); }

std::string DesktopFolder() { return XdgFolder("XDG_DESKTOP_DIR", "Desktop"); }

std::string ExpandFolderTokens(const std::string& path) {
    std::string out = path;
    if (out.find("%MYDOCUMENT%") != std::string::npos) ReplaceAll(out, "%MYDOCUMENT%", DocumentsFolder());
    if (out.find("%DESKTOP%") != std::string::npos) ReplaceAll(out, "%DESKTOP%", DesktopFolder());
    if (out.find("%EXEPATH%") != std::string::npos) ReplaceAll(out, "%EXEPATH%", KVExecutableDirectory());
    return out;
}

}  // namespace droidpipe
