#pragma once
// The base of a board's single-wire module ("KVExtGSOWModule"): every slot
// under the entry guard, the board's answers in the On... hooks.

#include "boardframe/EntryGuard.h"
#include "shared/KVBridgeBoard.h"

class KV_BOARD_FRAME_CLASS CKVGSOWModuleFrame : public IKVExtGSOWModule, protected CKVEntryGuard {
public:
    int GSOWSend(void* pattern, int flags) final {
        return Guard("GSOWSend", [&] { return OnSend(pattern, flags); });
    }
    int GSOWReceive(void* buffer, int size) final {
        return Guard("GSOWReceive", [&] { return OnReceive(buffer, size); });
    }
    int GSOWConfigure(int value, int mode) final {
        return Guard("GSOWConfigure", [&] { return OnConfigure(value, mode); });
    }
    int GSOWGetConfiguration(int* value, int* mode) final {
        return Guard("GSOWGetConfiguration", [&] { return OnGetConfiguration(value, mode); });
    }

protected:
    virtual int OnSend(void* pattern, int flags) = 0;
    virtual int OnReceive(void* buffer, int size) = 0;
    virtual int OnConfigure(int value, int mode) = 0;
    virtual int OnGetConfiguration(int* value, int* mode) = 0;
};
