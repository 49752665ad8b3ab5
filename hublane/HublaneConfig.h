#pragma once
// Hublane's settings: the board libraries in board-index order and the log
// file, from the file HUBLANE_CONFIG names, else Hublane.ini beside
// libHublane.so; an installed Hublane looks in the settings folders first
// (shared/common/SettingsLookup.h) and takes its board libraries from
// lib/omniburn/boards.

#include <string>
#include <vector>

namespace hublane {

struct SHublaneConfig {
    std::string file;                    // the settings file that was read; empty when there is none
    std::string problem;                 // why a named settings file was not used, else empty
    std::vector<std::string> libraries;  // absolute paths, each once, in board-index order
    std::string logFile;                 // absolute path; empty: standard error
};

// The library list when no settings file exists.
inline constexpr const char* DEFAULT_BOARD_LIBRARIES = "libDroidpipe.so";

// Reads the settings as they are now. `home` is the folder of libHublane.so;
// relative library names are taken there, or in the board-library folder
// of the installation it belongs to.
SHublaneConfig ReadHublaneConfig(const std::string& home);

// The folder of libHublane.so.
std::string HublaneHome();

}  // namespace hublane
