#pragma once
// Fetching a board's extended module by name as the interface the plug-in
// needs; a module of another kind counts as missing.

#include "shared/KVBridgeBoard.h"

template <typename Module>
Module* KVExtendedModuleOf(IKVBridgeBoard* board, const char* name) {
    if (!board) return nullptr;
    return dynamic_cast<Module*>(board->GetExtendedModule(name));
}
