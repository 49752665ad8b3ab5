// The default workspace. A build tree or a portable copy keeps it beside the
// program; an installed program cannot write there (nor should it, even as
// root), so each user gets a copy of the installation's demo workspace.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "omniburn/core/catalogue/Workspace.h"
#include "shared/common/InstallLayout.h"
#include "shared/common/ModulePath.h"
#include "shared/common/TextConvert.h"
#include "shared/common/XdgFolders.h"

namespace fs = std::filesystem;

namespace {

bool IsWritableFolder(const std::string& folder) {
    std::error_code error;
    return fs::is_directory(folder, error) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// Copies the folder `from` as `to`, whole or not at all: into a temporary
// folder beside `to`, renamed when complete. Files keep their modes, made
// writable for the user. False when `to` could not be made.
bool CopyFolder(const fs::path& from, const fs::path& to) {
    std::error_code error;
    std::string pattern = (to.parent_path() / ("." + to.filename().string() + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return false;
    const fs::path temporary = pattern;
    bool copied = true;
    if (fs::is_directory(from, error)) {
        fs::copy(from, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        copied = !error;
        for (fs::recursive_directory_iterator it(temporary, error), end; copied && !error && it != end; it.increment(error))
            if (!it->is_symlink(error)) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, error);
        copied = copied && !error;
    }
    fs::permissions(temporary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec, error);
    if (copied) fs::rename(temporary, to, error);
    if (!copied || error) {
        fs::remove_all(temporary, error);
        return fs::is_directory(to, error);  // another process may have made it meanwhile
    }
    return true;
}

// The user's workspace, copied from `seed` (when it exists) the first time.
std::string UserWorkspace(const std::string& seed) {
    const std::string data = KVUserFolder(EKVUserFolder::Data);
    if (data.empty() || !KVMakeUserFolder(data)) return {};
    const std::string folder = data + "/workspace";
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder, error)) || CopyFolder(seed, folder)) return folder;
    return {};
}

}  // namespace

std::wstring KVDefaultWorkspaceFolder() {
    const std::string program = KVExecutableDirectory();
    const std::string beside = program + "/workspace";
    const SKVInstallation installation = KVInstallationOf(program);
    if (IsWritableFolder(beside)) return KVToWide(beside);
    std::error_code error;
    const bool besideExists = fs::exists(fs::symlink_status(beside, error));
    // A build tree or a portable copy makes its workspace beside the program.
    if (!installation.Installed() && !besideExists && IsWritableFolder(program)) return KVToWide(beside);
    const std::string user = UserWorkspace(installation.Installed() ? installation.Data() + "/workspace" : beside);
    return KVToWide(user.empty() ? beside : user);
}
