#pragma once
// The [Main] section every board library's settings file starts with:
// where the file is (shared/common/SettingsLookup.h), BoardCount (clamped
// to 0 .. the library's limit, and a value outside named as a problem) and Log (a file for the library's log
// lines, relative to the file's base folder; empty: standard error). A
// library reads its further [Main] keys from `file` itself.

#include <string>

struct SKVMainSettings {
    std::string file;     // absolute path of the settings file
    std::string base;     // the folder its relative paths count from
    bool exists = false;  // a missing file means a library without boards
    int boardCount = 0;
    std::string logFile;  // absolute; empty: standard error
    // A BoardCount outside 0 .. the limit, named ("[Main] BoardCount=65 is
    // above 64, the most boards there may be"); empty when it is not.
    std::string problem;
};

struct SKVMainDefaults {
    const char* fileName;     // "Benchsim.ini"
    const char* variable;     // "BENCHSIM_CONFIG": the environment variable that may name another file
    int boardCount;           // when the file gives no BoardCount
    int maxBoards;
};

// `home` is the folder of the library (or program) that reads the file.
SKVMainSettings KVReadMainSettings(const SKVMainDefaults& defaults, const std::string& home);
