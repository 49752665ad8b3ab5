#pragma once
// The base of a board's Android device-control module
// ("KVExtAdbCtrlModule"): every slot under the entry guard, the board's
// answers in the On... hooks; GetAdbCmdResult keeps the interface's
// answer, the result text the module last stored.

#include "boardframe/EntryGuard.h"
#include "shared/KVBridgeBoard.h"

class KV_BOARD_FRAME_CLASS CKVAdbCtrlModuleFrame : public IKVExtAdbCtrlModule, protected CKVEntryGuard {
public:
    int RunAdbCmd(const wchar_t* command) final {
        return Guard("RunAdbCmd", [&] { return OnRunAdbCmd(command); });
    }
    const wchar_t* GetAdbCmdResult() final { return m_pResult; }
    int AdbPush(const wchar_t* localPath, const wchar_t* remotePath) final {
        return Guard("AdbPush", [&] { return OnAdbPush(localPath, remotePath); });
    }
    int AdbPull(const wchar_t* remotePath, const wchar_t* localPath) final {
        return Guard("AdbPull", [&] { return OnAdbPull(remotePath, localPath); });
    }
    int AdbCopy(const wchar_t* source, const wchar_t* destination) final {
        return Guard("AdbCopy", [&] { return OnAdbCopy(source, destination); });
    }
    int AdbRemount() final {
        return Guard("AdbRemount", [&] { return OnAdbRemount(); });
    }

protected:
    virtual int OnRunAdbCmd(const wchar_t* command) = 0;
    virtual int OnAdbPush(const wchar_t* localPath, const wchar_t* remotePath) = 0;
    virtual int OnAdbPull(const wchar_t* remotePath, const wchar_t* localPath) = 0;
    virtual int OnAdbCopy(const wchar_t* source, const wchar_t* destination) = 0;
    virtual int OnAdbRemount() = 0;
};
