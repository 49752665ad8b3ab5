#pragma once
// The base of a board: every slot of IKVBridgeBoard under the entry guard
// (the module getters answer null when theirs fails), the board's answers
// in the On... hooks, and the board's BRIDGEDEVICEINFO record, which the
// frame keeps and frees after everything else of the board has gone.

#include "boardframe/BridgeInfo.h"
#include "boardframe/EntryGuard.h"
#include "shared/KVBridgeBoard.h"

class KV_BOARD_FRAME_CLASS CKVBoardFrame : public IKVBridgeBoard, protected CKVEntryGuard {
public:
    ~CKVBoardFrame() override { KVFreeBridgeInfo(m_info); }
    CKVBoardFrame(const CKVBoardFrame&) = delete;
    CKVBoardFrame& operator=(const CKVBoardFrame&) = delete;

    IKVI2CModule* GetI2CModule() final {
        return GuardPointer("GetI2CModule", [&] { return OnGetI2CModule(); });
    }
    IKVGPIOModule* GetGPIOModule() final {
        return GuardPointer("GetGPIOModule", [&] { return OnGetGPIOModule(); });
    }
    IKVExtendedModule* GetExtendedModule(const char* name) final {
        return GuardPointer("GetExtendedModule", [&] { return OnGetExtendedModule(name); });
    }
    int FirmwareCheck(unsigned int* required, unsigned int* current) final {
        return Guard("FirmwareCheck", [&] { return OnFirmwareCheck(required, current); });
    }
    BRIDGEDEVICEINFO* GetBridgeboardInfo() final { return m_info; }

protected:
    CKVBoardFrame() = default;
    // The board's record from now on (null: none yet).
    explicit CKVBoardFrame(BRIDGEDEVICEINFO* info) : m_info(info) {}
    void SetInfo(BRIDGEDEVICEINFO* info) {
        KVFreeBridgeInfo(m_info);
        m_info = info;
    }
    const BRIDGEDEVICEINFO* Info() const { return m_info; }

    virtual IKVI2CModule* OnGetI2CModule() = 0;
    virtual IKVGPIOModule* OnGetGPIOModule() = 0;
    virtual IKVExtendedModule* OnGetExtendedModule(const char* name) = 0;
    virtual int OnFirmwareCheck(unsigned int* required, unsigned int* current) = 0;

private:
    BRIDGEDEVICEINFO* m_info = nullptr;
};
