#pragma once
// Where the parts of an installed Omniburn are. An installation keeps them in
// the GNU folders under one prefix (programs in bin, board libraries in
// lib/omniburn/boards, the demo workspace in share/omniburn, ...); a module
// in one of those folders finds the others from its own folder, so an
// installed tree may be moved as a whole. A module anywhere else (the build
// tree, a portable copy) is not installed and keeps its files beside itself.

#include <string>

struct SKVInstallation {
    std::string prefix;  // empty: not installed

    bool Installed() const { return !prefix.empty(); }
    std::string BoardLibraries() const;  // <prefix>/lib/omniburn/boards
    std::string Plugins() const;         // <prefix>/lib/omniburn/plugins
    std::string Data() const;            // <prefix>/share/omniburn
    // The installation's settings folder: /etc/omniburn for the prefix /usr
    // (R/etc/omniburn for R/usr), /etc/opt/X/omniburn for /opt/X, else
    // <prefix>/etc/omniburn.
    std::string SystemSettings() const;
};

// The installation a module in `moduleFolder` belongs to: the folder is the
// programs', libraries', board libraries' or plug-ins' folder of a prefix
// that also holds share/omniburn.
SKVInstallation KVInstallationOf(const std::string& moduleFolder);

// The settings folder GNU tools use for `prefix`.
std::string KVSystemSettingsFolderOf(const std::string& prefix);
