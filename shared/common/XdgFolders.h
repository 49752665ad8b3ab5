#pragma once
// The per-user folders of the XDG base directories, each with "omniburn"
// appended: $XDG_CONFIG_HOME (default ~/.config), $XDG_DATA_HOME
// (~/.local/share) and $XDG_STATE_HOME (~/.local/state). A variable that is
// empty or holds a relative path is ignored, as the XDG rules say.

#include <string>

enum class EKVUserFolder { Config, Data, State };

// The folder, without creating it; empty when there is no home folder.
std::string KVUserFolder(EKVUserFolder kind);

// Creates `folder` and its missing parents for the user alone (mode 0700);
// true when it is a folder afterwards.
bool KVMakeUserFolder(const std::string& folder);
