#pragma once
// The base of every plug-in class: it implements the root interface and the
// four module interfaces with their standard answers, so that a plug-in
// overrides only its chip algorithm. It keeps the host's manager, the
// product profile, the borrowed bridge board, the ready flag, the messages,
// the product ID check, the pages and the operation guard.
//
// Program and Verify go through the frame: the host's file offer hands the
// plug-in the whole loaded program file as one image of contiguous runs
// (never one call per record of its format), an image without bytes is
// refused before the chip is touched, and the block walk of a host that
// keeps its file to itself arrives as an image of one run. Every slot the
// frame runs a plug-in's code in catches what that code throws: the
// operation fails with KV_MP_UNKNOWN_ERROR and a message naming it, and
// nothing crosses the library boundary.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/frame/BusFailure.h"
#include "plugins/frame/DifferenceCount.h"
#include "plugins/frame/IdCheck.h"
#include "plugins/frame/OperationGuard.h"
#include "plugins/frame/PageSet.h"
#include "plugins/frame/PluginMessages.h"
#include "plugins/frame/ProgramImage.h"
#include "shared/KVBridgeBoard.h"
#include "shared/KVMemPerChip.h"
#include "shared/KVMemProgram.h"
#include "shared/common/PrivateProfile.h"

class CKVPluginFrame : public IKVMemProgram,
                       public IKVMemProgramModule,
                       public IKVMemReadModule,
                       public IKVMemFileEditorModule,
                       public IKVMemCustomPageModule,
                       public IKVMemPerChipModule {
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
    // Clears the messages; while not ready -71, or the code of the board's
    // failed set-up (with the reason, when there is one, as the error
    // message); else ReadChipID under the guard, then the product ID check
    // (-77 on a mismatch).
    int ReadID(const char** id) override;
    // Fetching a message ends the operation it reports (OperationReported).
    const char* GetErrorMessage() override;
    const char* GetInfoMessage() override;
    // Exact names; the program and read modules only while ready.
    IKVMemProgramModuleBase* GetModule(const char* name) override;

    // IKVMemProgramModule: OnBlankCheck, OnProgramImage and OnVerifyImage
    // do the work. The file offer takes the host's loaded program file; a
    // host that hands none out gets -9 and walks the blocks.
    int BlankCheck() final;
    int ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) final;
    int ProgramFile(const char* path) final;
    int VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) final;
    int VerifyFile(const char* path) final;

    // IKVMemReadModule: OnRead does the work; ReadAll answers -9, so that
    // the host reads region by region, and marks the operation as spanning.
    int Read(uint32_t start, uint32_t length, uint8_t* buffer) final;
    int ReadAll() final;

    // IKVMemCustomPageModule
    QWidget** GetPages() override;
    void DestroyPages() override;

    // IKVMemPerChipModule: OnCanPatch, OnSealImage and OnReadBack do the
    // work, each under the guard; the image of SealImage comes as runs.
    int CanPatch(uint32_t address, uint32_t length) final;
    int SealImage(::ProgramFile* image, uint32_t address, uint32_t length, __SKVImageSeal* seals, int capacity) final;
    int ReadBack(uint32_t address, uint32_t length, uint8_t* buffer) final;

    bool IsReady() const { return m_ready; }
    IKVMemProgramManager* Manager() const { return m_manager; }
    IKVBridgeBoard* Board() const { return m_board; }
    const std::wstring& ProductIniPath() const { return m_iniPath; }
    CKVPluginMessages& Messages() { return m_messages; }
    // The first board call of the running operation that failed.
    CKVBusFailure& BusFailure() { return m_busFailure; }

    // Operations hold this while they talk to the chip; pages only try it.
    CKVOperationGuard& Guard() { return m_guard; }
    CKVOperationGuard::Lock LockOperation() { return m_guard.Acquire(); }
    CKVOperationGuard::Lock TryLockForPage() { return m_guard.TryAcquireForPage(); }

protected:
    enum class Operation { BlankCheck, Program, Verify, Read };

    // Reads the chip's ID text over the board. A negative result means no ID
    // was read; any other result is what ReadID answers when the ID matches.
    virtual int ReadChipID(std::string& idText) = 0;
    // The chip algorithm. Each runs under the guard with the messages as the
    // plug-in leaves them and the bus failure cleared; an image is never
    // empty. The defaults answer -9.
    virtual int OnBlankCheck() { return KV_BB_NOT_IMPLEMENTED; }
    virtual int OnProgramImage(const CKVProgramImage& /*image*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int OnVerifyImage(const CKVProgramImage& /*image*/) { return KV_BB_NOT_IMPLEMENTED; }
    virtual int OnRead(uint32_t /*start*/, uint32_t /*length*/, uint8_t* /*buffer*/) { return KV_BB_NOT_IMPLEMENTED; }
    // Per-chip data (a serial) at [address, address + length) of the image:
    // 0 when the plug-in takes it, else a failure with the reason as the
    // error message. The default refuses: only a plug-in that knows what its
    // image format derives from those bytes (a checksum) may say yes.
    virtual int OnCanPatch(uint32_t address, uint32_t length);
    // What the image's format derives from its bytes, made anew for the
    // patched image: the seals to write (none by default).
    virtual int OnSealImage(const CKVProgramImage& /*image*/, uint32_t /*address*/, uint32_t /*length*/,
                            std::vector<__SKVImageSeal>& /*seals*/) {
        return 0;
    }
    // The chip's bytes that image addresses [address, address + length) went
    // to, as Verify finds the image; the default reads the same addresses.
    virtual int OnReadBack(uint32_t address, uint32_t length, uint8_t* buffer) { return OnRead(address, length, buffer); }
    // The host offered its file but hands out none: it walks the blocks
    // after the -9 answered here. The frame marks the walk as spanning.
    virtual int OnBlockWalk(Operation operation);
    // Creates the plug-in's pages, each with its tab label as window text.
    // Called by the first GetPages only, with a QApplication running.
    virtual void CreatePages(std::vector<QWidget*>& /*pages*/) {}
    // The host fetched a message: the operation it reports is over. The
    // frame ends a spanning operation; a plug-in may forget more.
    virtual void OperationReported() { m_guard.SetSpanning(false); }

    void SetMemoryMap(std::initializer_list<__SKVMemoryMapEntry> regions);
    void SetCapabilities(uint64_t capabilities) { m_capabilities = capabilities; }
    void SetReady(bool ready) { m_ready = ready; }
    // Tells the operator something outside any operation: a message box
    // under a QApplication, else the first line of the next message the
    // host fetches (the command-line tool's "message: " line).
    void TellUser(std::string_view text);
    // Why the plug-in is not ready, for the error message of Read ID.
    void SetNotReadyReason(std::string reason) { m_notReadyReason = std::move(reason); }
    // The board's set-up at construction failed with `code`: Read ID then
    // answers that code, with "the plug-in could not set up the chip: " and
    // the call that failed (the bus failure's, when it noted that call) as
    // its error message, so that a host can fail the command for the board.
    void SetUpFailed(int code);
    CPrivateProfile& Profile() { return m_profile; }
    // A run read back from the chip: 0, or -74 with the first byte that
    // differs and the count of those that do (KVVerifyDifference.h) as the
    // error message's last line.
    int CompareWithRun(const SKVImageRun& run, const uint8_t* chip);
    // Adds the line of a Verify's first difference to the error message,
    // after what it holds.
    void NoteDifference(const KVVerifyDifference& difference);

private:
    // Runs `body` under the guard with the bus failure cleared, catching
    // whatever it throws. A board code it answers gets the failed transfer
    // added to the error message.
    template <typename Body>
    int Guarded(const char* operation, Body&& body);
    int ImageOperation(Operation operation, const char* name, const CKVProgramImage& image);
    int FileOffer(Operation operation);
    int NoBytes(uint32_t start, uint32_t length);

    IKVMemProgramManager* m_manager;
    std::wstring m_iniPath;
    CPrivateProfile m_profile;
    IKVBridgeBoard* m_board = nullptr;
    __SKVProgramInfo m_info{};
    std::vector<__SKVMemoryMapEntry> m_memoryMap;  // ends with the all-empty entry
    uint64_t m_capabilities = 0;
    bool m_ready = false;
    std::string m_notReadyReason;
    int m_setUpCode = 0;
    std::string m_detectId;
    uint8_t m_idMask[KV_ID_COMPARE_WIDTH];
    char m_idText[256] = {};
    CKVPluginMessages m_messages;
    CKVBusFailure m_busFailure;
    CKVOperationGuard m_guard;
    CKVPageSet m_pages;
};
