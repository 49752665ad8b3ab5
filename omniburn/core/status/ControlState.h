#pragma once
// Which commands of the programming page the front end offers right now.
// The host computes it; a view only renders it (enabled or greyed).

#include <cstdint>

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

// What the commands depend on: the loaded plug-in's capabilities and
// modules, the loaded image, the board, and a running job.
struct ControlInputs {
    bool pluginLoaded = false;
    uint64_t capabilities = 0;
    bool programModule = false;
    bool readModule = false;
    bool fileEditorModule = false;
    bool fileLoaded = false;
    bool boardRemoved = false;
    bool jobRunning = false;
};

ControlState KVControlsFor(const ControlInputs& inputs);
