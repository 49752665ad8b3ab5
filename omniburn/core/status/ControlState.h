#pragma once
// Which commands of the programming page the front end offers right now.
// The host computes it; a view only renders it (enabled or greyed).

#include <cstdint>
#include <string>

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
    // What only the reasons below read; which commands are offered does not depend on them.
    bool productChosen = false;
    bool boardConnected = false;
    // Why the plug-in withholds its modules on this board: its failed
    // set-up's status line; empty when it gave no reason.
    std::string notReady;
};

ControlState KVControlsFor(const ControlInputs& inputs);

// Why each command of the page is greyed, for the operator ("no program
// file is loaded"); empty where the command is offered.
struct WithheldReasons {
    std::string readId, blankCheck, erase, program, verify, read, dump, fileEditor;
};

WithheldReasons KVWithheldReasons(const ControlInputs& inputs);
