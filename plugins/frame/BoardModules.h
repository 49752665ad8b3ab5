#pragma once
// Fetching a board's extended module by name as the interface the plug-in
// needs; a module of another kind counts as missing. The message for a
// board that lacks a module the plug-in needs.

#include <string>

#include "shared/KVBridgeBoard.h"

template <typename Module>
Module* KVExtendedModuleOf(IKVBridgeBoard* board, const char* name) {
    if (!board) return nullptr;
    return dynamic_cast<Module*>(board->GetExtendedModule(name));
}

// "This board (Linux I2C Adapter, /dev/i2c-1) cannot carry customized
// commands (KVExtCustomizedCommandModule), which <use> needs".
inline std::string KVBoardCannotCarry(IKVBridgeBoard* board, const char* what, const char* use) {
    const BRIDGEDEVICEINFO* info = board ? board->GetBridgeboardInfo() : nullptr;
    std::string name;
    if (info && info->boardName) name = info->boardName;
    if (info && info->devicePath && *info->devicePath) name += (name.empty() ? "" : ", ") + std::string(info->devicePath);
    return "This board" + (name.empty() ? std::string() : " (" + name + ")") + " cannot carry " + what + ", which " +
           use + " needs";
}
