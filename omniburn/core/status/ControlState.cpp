#include "omniburn/core/status/ControlState.h"

#include "shared/KVMemProgram.h"

ControlState KVControlsFor(const ControlInputs& in) {
    ControlState state;
    if (in.jobRunning) {
        state.productList = state.autoDetect = state.load = false;
        return state;
    }
    // Editing the file needs no board; everything else talks to the chip.
    // A plug-in may edit by itself, with no page the product configures.
    state.fileEditor = (in.capabilities & KV_MP_CAP_FILE_EDITOR) && in.fileEditorModule && in.fileLoaded;
    if (in.boardRemoved) return state;
    state.readId = in.pluginLoaded;
    state.blankCheck = (in.capabilities & KV_MP_CAP_BLANK_CHECK) && in.programModule;
    state.erase = (in.capabilities & KV_MP_CAP_ERASE) && in.programModule;
    state.program = state.verify = (in.capabilities & KV_MP_CAP_PROGRAM) && in.programModule && in.fileLoaded;
    state.read = (in.capabilities & KV_MP_CAP_READ) && in.readModule;
    state.dump = (in.capabilities & KV_MP_CAP_DUMP) && in.readModule;
    return state;
}
