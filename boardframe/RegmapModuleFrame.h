/*
 * Leads each public call into its On hook, inside Guard for the int slots and GuardPointer for the
 * text slots. Mode texts, slave addresses and indexes are neither checked nor kept here, so a null
 * or out-of-range argument is for the hook to answer. The slots are final, which keeps a board
 * from answering outside the guard.
 */
#pragma once
// The base of a board's register-map driver module ("KVExtRegmapModule"):
// every slot under the entry guard (the text getters answer null when
// theirs fails), the board's answers in the On... hooks.

#include "boardframe/EntryGuard.h"
#include "shared/KVBridgeBoard.h"

class KV_BOARD_FRAME_CLASS CKVRegmapModuleFrame : public IKVExtRegmapModule, protected CKVEntryGuard {
public:
    int SetBlockMode(unsigned char slave, const wchar_t* mode) final {
        return Guard("SetBlockMode", [&] { return OnSetBlockMode(slave, mode); });
    }
    int SetCacheMode(unsigned char slave, const wchar_t* mode) final {
        return Guard("SetCacheMode", [&] { return OnSetCacheMode(slave, mode); });
    }
    int ScanBlockMode(unsigned char slave) final {
        return Guard("ScanBlockMode", [&] { return OnScanBlockMode(slave); });
    }
    // The hook's pointer is handed on without a copy, so the text must outlive the call; the
    // buffer of a string local to the hook would not.
    const wchar_t* GetBlockMode(int index) final {
        return GuardPointer("GetBlockMode", [&] { return OnGetBlockMode(index); });
    }
    // Shares its log name with the indexed form, so a failure line does not tell which of the two
    // was called.
    const wchar_t* GetBlockMode() final {
        return GuardPointer("GetBlockMode", [&] { return OnGetBlockMode(); });
    }
    int ScanCacheMode(unsigned char slave) final {
        return Guard("ScanCacheMode", [&] { return OnScanCacheMode(slave); });
    }
    const wchar_t* GetCacheMode(int index) final {
        return GuardPointer("GetCacheMode", [&] { return OnGetCacheMode(index); });
    }
    const wchar_t* GetCacheMode() final {
        return GuardPointer("GetCacheMode", [&] { return OnGetCacheMode(); });
    }
    int ForceEnableCache() final {
        return Guard("ForceEnableCache", [&] { return OnForceEnableCache(); });
    }
    int ForceDisableCache() final {
        return Guard("ForceDisableCache", [&] { return OnForceDisableCache(); });
    }
    // A failure comes back in the same int as a real count, so a caller has to test for it before
    // using the answer as a limit.
    int GetBlockModeCount() final {
        return Guard("GetBlockModeCount", [&] { return OnGetBlockModeCount(); });
    }
    int GetCacheModeCount() final {
        return Guard("GetCacheModeCount", [&] { return OnGetCacheModeCount(); });
    }
    int EnableIOLog(unsigned char slave) final {
        return Guard("EnableIOLog", [&] { return OnEnableIOLog(slave); });
    }
    int DisableIOLog(unsigned char slave) final {
        return Guard("DisableIOLog", [&] { return OnDisableIOLog(slave); });
    }

protected:
    virtual int OnSetBlockMode(unsigned char slave, const wchar_t* mode) = 0;
    virtual int OnSetCacheMode(unsigned char slave, const wchar_t* mode) = 0;
    virtual int OnScanBlockMode(unsigned char slave) = 0;
    // Two overloads, both pure: a derived class must supply the form with an index and the one
    // without before it can be created.
    virtual const wchar_t* OnGetBlockMode(int index) = 0;
    virtual const wchar_t* OnGetBlockMode() = 0;
    virtual int OnScanCacheMode(unsigned char slave) = 0;
    virtual const wchar_t* OnGetCacheMode(int index) = 0;
    virtual const wchar_t* OnGetCacheMode() = 0;
    virtual int OnForceEnableCache() = 0;
    virtual int OnForceDisableCache() = 0;
    virtual int OnGetBlockModeCount() = 0;
    virtual int OnGetCacheModeCount() = 0;
    virtual int OnEnableIOLog(unsigned char slave) = 0;
    virtual int OnDisableIOLog(unsigned char slave) = 0;
};
