#pragma once
// A test's own copy of the demo workspace the build writes to
// build/bin/workspace: its product files, page profiles and samples copied
// (every operation writes a record beside ProductList, plug-ins write their
// settings back), its plug-in libraries linked. The demo stays as the build
// made it for `make run`. What `make run` leaves beside ProductList (the
// records file and its spool, logs) stays behind: a test starts with none.

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

inline const std::string kDemoWorkspaceFolder = OMNIBURN_BIN_DIR "/workspace";

// The copy as `dir`/`name`; its path.
inline std::string KVCopyDemoWorkspace(const TempDir& dir, const std::string& name = "workspace") {
    namespace fs = std::filesystem;
    const fs::path from = kDemoWorkspaceFolder;
    const fs::path to = dir.Path() / name;
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory())
            fs::create_directories(target);
        else if (entry.path().extension() == ".so")
            fs::create_symlink(entry.path(), target);
        else if (entry.path().parent_path() != from)
            fs::copy_file(entry.path(), target);
    }
    return to.string();
}
