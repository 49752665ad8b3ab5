/*
 * Passes each public call through Guard into the hook of the same name with On in front, so a
 * board writes only the hooks. The slots are final, which keeps a board from answering outside the
 * guard.
 */
#pragma once
// The base of a board's customized-command module
// ("KVExtCustomizedCommandModule"): every slot under the entry guard, the
// board's answers in the On... hooks.

#include "boardframe/EntryGuard.h"
#include "shared/KVBridgeBoard.h"

class KV_BOARD_FRAME_CLASS CKVCommandModuleFrame : public IKVExtCustomizedCommandModule, protected CKVEntryGuard {
public:
    int GetSupportedCommandCount() final {
        return Guard("GetSupportedCommandCount", [&] { return OnGetSupportedCommandCount(); });
    }
    // The lambda captures by reference, which holds because Guard runs it before returning; `code`
    // reaches the hook unchecked.
    int GetSupportedCommand(int index, unsigned int* code) final {
        return Guard("GetSupportedCommand", [&] { return OnGetSupportedCommand(index, code); });
    }
    int GetMaxDataLength() final {
        return Guard("GetMaxDataLength", [&] { return OnGetMaxDataLength(); });
    }
    int ExecuteCommand(__SKVCustomizedCommand* command) final {
        return Guard("ExecuteCommand", [&] { return OnExecuteCommand(command); });
    }

protected:
    virtual int OnGetSupportedCommandCount() = 0;
    virtual int OnGetSupportedCommand(int index, unsigned int* code) = 0;
    virtual int OnGetMaxDataLength() = 0;
    virtual int OnExecuteCommand(__SKVCustomizedCommand* command) = 0;
};
