#pragma once
// "Droidpipe.ini" beside the library, section "MAIN": the shell settings
// every module of the process shares (CADBModule's static members), read
// each time a board is created. A missing file or key gives the default.

#include <string>

namespace droidpipe {

// The settings file: "Droidpipe.ini" in the folder of the loaded library.
std::string DroidpipeIniPath();
// Reads the file into CADBModule's settings.
void ReadDroidpipeSettings(const std::string& iniPath);

}  // namespace droidpipe
