#pragma once
// Where a library's settings file (Hublane.ini, Benchsim.ini, Droidpipe.ini)
// is, and against which folder its relative paths count:
//   1. the file an environment variable names, when it is set;
//   2. for an installed module: $XDG_CONFIG_HOME/omniburn, then the
//      installation's settings folder (/etc/omniburn), then beside the module;
//   3. otherwise (a build tree, a portable copy): beside the module.
// Relative paths in a file beside the module or named by the variable count
// from the file's own folder; in a file of the settings folders, from the
// user's state folder $XDG_STATE_HOME/omniburn (created when it is used), so
// that logs and state files of an installed program are the user's own.

#include <string>
#include <vector>

struct SKVSettingsFile {
    std::string path;   // the file found; when there is none, the last place looked at
    std::string base;   // the folder relative paths in it count from
    bool exists = false;
    bool named = false;  // named by the environment variable
    std::vector<std::string> searched;  // every place looked at, in order
};

// `name` is the file's name, `variable` the environment variable that may
// name another file (null: none), `moduleFolder` the folder of the library
// or program that reads it.
SKVSettingsFile KVFindSettingsFile(const std::string& name, const char* variable, const std::string& moduleFolder);
