#pragma once
// Which commands of the programming page the front end offers right now.
// The host computes it; a view only renders it (enabled or greyed).

struct ControlState {
    bool readId = false;
    bool blankCheck = false;
    bool erase = false;
    bool program = false;
    bool verify = false;
    bool read = false;
    bool dump = false;
    bool fileEditor = false;  // the "File Editor" menu command
    // Off while a worker job runs: they would replace the plug-in or the
    // program file that the job is using.
    bool productList = true;
    bool autoDetect = true;
    bool load = true;

    bool operator==(const ControlState&) const = default;
};
