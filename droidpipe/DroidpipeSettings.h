#pragma once
// "Droidpipe.ini" beside the library (or in the settings folders of an
// installation), section "MAIN": the shell settings
// every module of the process shares (CADBModule's static members), read
// each time a board is created. A missing file or key gives the default.

#include <string>

namespace droidpipe {

// The settings file: "Droidpipe.ini" in the folder of the loaded library; an
// installed library looks in the settings folders first (shared/common/SettingsLookup.h).
std::string DroidpipeIniPath();
// Reads the file into CADBModule's settings.
void ReadDroidpipeSettings(const std::string& iniPath);

}  // namespace droidpipe
