#pragma once
// The base of every plug-in class: it implements the root interface and the
// four module interfaces with their standard answers, so that a plug-in
// overrides only its chip algorithm. It keeps the host's manager, the
// product profile, the borrowed bridge board, the ready flag, the messages,
// the product ID check, the pages and the operation guard.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "plugins/frame/IdCheck.h"
#include "plugins/frame/OperationGuard.h"
#include "plugins/frame/PageSet.h"
#include "plugins/frame/PluginMessages.h"
#include "shared/KVBridgeBoard.h"
#include "shared/KVMemProgram.h"
#include "shared/PrivateProfile.h"

class CKVPluginFrame : public IKVMemProgram,
                       public IKVMemProgramModule,
                       public IKVMemReadModule,
                       public IKVMemFileEditorModule,
                       public IKVMemCustomPageModule {
public:
    // Keeps the manager, opens the profile on the product INI path (relative
    // flag set), takes the board once, fills the info record with the packed
    // `fileVersion` and reads [Config] "DetectID" and "ID Compare Mask".
    CKVPluginFrame(IKVMemProgramManager* manager, const char* productIniPath, const char* infoName,
                   const char* fileVersion);
    ~CKVPluginFrame() override;
    CKVPluginFrame(const CKVPluginFrame&) = delete;
    CKVPluginFrame& operator=(const CKVPluginFrame&) = delete;

    // IKVMemProgram
    const __SKVProgramInfo* GetLibraryInfo() override { return &m_info; }
    const __SKVMemoryMapEntry* GetMemoryMap() override;
    uint64_t GetCapabilities() override { return m_capabilities; }
    // Clears the messages; -71 while not ready (with the reason, when there
    // is one, as the error message); else ReadChipID under the guard, then
    // the product ID check (-77 on a mismatch).
    int ReadID(const char** id) override;
    // Fetching a message ends the operation it reports (OperationReported).
    const char* GetErrorMessage() override;
    const char* GetInfoMessage() override;
    // Exact names; the program and read modules only while ready.
    IKVMemProgramModuleBase* GetModule(const char* name) override;

    // IKVMemCustomPageModule
    QWidget** GetPages() override;
    void DestroyPages() override;

    bool IsReady() const { return m_ready; }
    IKVMemProgramManager* Manager() const { return m_manager; }
    IKVBridgeBoard* Board() const { return m_board; }
    const std::wstring& ProductIniPath() const { return m_iniPath; }
    const std::string& DetectID() const { return m_detectId; }
    const uint8_t* IdCompareMask() const { return m_idMask; }
    CKVPluginMessages& Messages() { return m_messages; }

    // Operations hold this while they talk to the chip; pages only try it.
    CKVOperationGuard& Guard() { return m_guard; }
    CKVOperationGuard::Lock LockOperation() { return m_guard.Acquire(); }
    CKVOperationGuard::Lock TryLockForPage() { return m_guard.TryAcquireForPage(); }

protected:
    // Reads the chip's ID text over the board. A negative result means no ID
    // was read; any other result is what ReadID answers when the ID matches.
    virtual int ReadChipID(std::string& idText) = 0;
    // Creates the plug-in's pages, each with its tab label as window text.
    // Called by the first GetPages only, with a QApplication running.
    virtual void CreatePages(std::vector<QWidget*>& /*pages*/) {}
    // The host fetched a message: the operation it reports is over. The
    // frame ends a spanning operation; a plug-in may forget more.
    virtual void OperationReported() { m_guard.SetSpanning(false); }

    void SetMemoryMap(std::initializer_list<__SKVMemoryMapEntry> regions);
    void SetCapabilities(uint64_t capabilities) { m_capabilities = capabilities; }
    void SetReady(bool ready) { m_ready = ready; }
    // Why the plug-in is not ready, for the error message of Read ID.
    void SetNotReadyReason(std::string reason) { m_notReadyReason = std::move(reason); }
    CPrivateProfile& Profile() { return m_profile; }

private:
    IKVMemProgramManager* m_manager;
    std::wstring m_iniPath;
    CPrivateProfile m_profile;
    IKVBridgeBoard* m_board = nullptr;
    __SKVProgramInfo m_info{};
    std::vector<__SKVMemoryMapEntry> m_memoryMap;  // ends with the all-empty entry
    uint64_t m_capabilities = 0;
    bool m_ready = false;
    std::string m_notReadyReason;
    std::string m_detectId;
    uint8_t m_idMask[KV_ID_COMPARE_WIDTH];
    char m_idText[256] = {};
    CKVPluginMessages m_messages;
    CKVOperationGuard m_guard;
    CKVPageSet m_pages;
};
