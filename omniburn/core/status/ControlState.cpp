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

WithheldReasons KVWithheldReasons(const ControlInputs& in) {
    const ControlState offered = KVControlsFor(in);
    // The first thing that keeps a command back, in the order an operator
    // puts them right: a product, a board, what the plug-in can do there, a file.
    const char* const noPlugin = in.productChosen ? "the product's plug-in did not load" : "no product is chosen";
    auto chip = [&](bool isOffered, uint64_t capability, bool module, bool needsFile) -> std::string {
        if (isOffered) return "";
        if (in.jobRunning) return "an operation is running";
        if (!in.pluginLoaded) return noPlugin;
        if (in.boardRemoved) return "the bridge board was removed";
        if (!(in.capabilities & capability)) return "the product's plug-in does not offer it";
        if (!module) {
            if (!in.boardConnected) return "no bridge board is connected";
            return in.notReady.empty() ? "the product's plug-in withholds it on this board" : in.notReady;
        }
        if (needsFile && !in.fileLoaded) return "no program file is loaded";
        return "it is not offered now";
    };
    WithheldReasons why;
    // Read ID asks only for a plug-in (the ID check is its own).
    why.readId = chip(offered.readId, ~uint64_t(0), true, false);
    why.blankCheck = chip(offered.blankCheck, KV_MP_CAP_BLANK_CHECK, in.programModule, false);
    why.erase = chip(offered.erase, KV_MP_CAP_ERASE, in.programModule, false);
    why.program = chip(offered.program, KV_MP_CAP_PROGRAM, in.programModule, true);
    why.verify = chip(offered.verify, KV_MP_CAP_PROGRAM, in.programModule, true);
    why.read = chip(offered.read, KV_MP_CAP_READ, in.readModule, false);
    why.dump = chip(offered.dump, KV_MP_CAP_DUMP, in.readModule, false);
    // Editing the file needs no board.
    if (!offered.fileEditor) {
        why.fileEditor = in.jobRunning                                 ? "an operation is running"
                         : !in.pluginLoaded                           ? noPlugin
                         : !(in.capabilities & KV_MP_CAP_FILE_EDITOR) ? "the product's plug-in does not offer it"
                         : !in.fileEditorModule                       ? "the product's plug-in has no file editor"
                                                                      : "no program file is loaded";
    }
    return why;
}
