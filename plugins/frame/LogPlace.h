#pragma once
// Where a plug-in keeps a log file of its own: an installed plug-in (in
// lib/omniburn/plugins of an installation) in the user's state folder
// $XDG_STATE_HOME/omniburn, with Omniburn's other logs and never where the
// user stands; one in a build tree or a portable copy in the current
// folder, as plug-ins always have.

#include <string>

// The path of `name`, or empty with the reason in `problem` when the state
// folder cannot be made.
std::string KVPluginLogPath(const std::string& name, std::string& problem);
