#pragma once
// Fusemill's plug-in: Read ID, Blank Check, Program, Verify and Read of the
// one-time-programmable memory of 912x AC/DC controllers (two 8 KiB blocks,
// so that a chip can be programmed twice), with the "Info" page.

#include <string>
#include <vector>

#include "plugins/frame/ExitAction.h"
#include "plugins/frame/OperationProgress.h"
#include "plugins/frame/PluginFrame.h"
#include "plugins/fusemill/OtpChipLink.h"
#include "plugins/fusemill/OtpOperation.h"
#include "plugins/fusemill/OtpSettings.h"

class CKVACDCOTPProgram : public CKVPluginFrame {
public:
    CKVACDCOTPProgram(IKVMemProgramManager* manager, const char* productIniPath);
    ~CKVACDCOTPProgram() override;

    // For the Info page: the range blank test of OTP block 1, in a powered
    // session of its own; 0 when block 1 is blank.
    int BlankTestBlockOne();
    // For the Info page: Read without touching the host's messages.
    int ReadChip(uint32_t start, uint32_t length, uint8_t* buffer);
    const SKVOtpSettings& Settings() const { return m_settings; }

protected:
    int ReadChipID(std::string& idText) override;
    int OnBlankCheck() override;
    // The whole image goes to one OTP block in one powered session: the
    // runs page by page, then the CRC word and the margin verifies.
    int OnProgramImage(const CKVProgramImage& image) override;
    int OnVerifyImage(const CKVProgramImage& image) override;
    int OnRead(uint32_t start, uint32_t length, uint8_t* buffer) override;
    // A serial (per-chip data) anywhere but on the CRC word, which is made
    // anew over the patched image; read back from the block Verify chooses.
    int OnCanPatch(uint32_t address, uint32_t length) override;
    int OnSealImage(const CKVProgramImage& image, uint32_t address, uint32_t length,
                    std::vector<__SKVImageSeal>& seals) override;
    int OnReadBack(uint32_t address, uint32_t length, uint8_t* buffer) override;
    // A host that walks the blocks: they all go to the OTP block the first
    // one chooses.
    int OnBlockWalk(Operation operation) override;
    void CreatePages(std::vector<QWidget*>& pages) override;
    void OperationReported() override { m_operation.End(); }

private:
    // Where the margin verify compares: the window's words that the image
    // holds, as word indices j from its start.
    struct Window {
        std::vector<uint32_t> words;
        uint32_t wanted = 0;  // words the settings ask for
    };
    // The addresses of one Program or Verify: the image goes to the OTP
    // block at `base`; `s` is where its first byte lands.
    struct Target {
        uint32_t base = 0;
        uint32_t s = 0;
        int block = 0;
    };

    void SetUpBoard();
    void OpenI2CLog();
    // The refusals of an operation before it touches the chip, or 0.
    int Refusal(CKVOtpOperation::Kind kind);
    // The common start of Program and Verify: the operation continued, its
    // notes cleared, its refusal or 0.
    int BeginImage(CKVOtpOperation::Kind kind, const CKVProgramImage& image);
    // Sets "Invalid BlankCheck Length" when range blank tests would be meaningless.
    bool RefuseBlankLength();
    // Supply on (switched off again when `supply` goes), (settle,) mode
    // entry, bus check.
    int PowerUp(bool settle, CKVExitAction& supply);
    // The first blank block, 0 then 1: -74 when both are in use; a test that
    // fails on the bus fails the search with its code.
    int FindBlankBlock(int& block);
    // The last programmed block, 1 then 0; RESULT_NO_PROGRAMMED_BLOCK when both are blank.
    int FindProgrammedBlock(int& block);
    // The target of an image at OTP block `block`; false with the error
    // message when the image reaches beyond the OTP memory.
    bool TargetOf(const CKVProgramImage& image, int block, Target& target);
    int ProgramTarget(const CKVProgramImage& image, const Target& target);
    int VerifyTarget(const CKVProgramImage& image, const Target& target);
    // The chip's byte address of the CRC word, and its offset from the image's first byte.
    uint32_t CrcAddress(const Target& target) const;
    // True when the image holds the CRC word whole at `offset` from its first byte.
    bool CrcWordInImage(const CKVProgramImage& image, uint32_t offset);
    Window VerifyWindow(const CKVProgramImage& image);
    // Says in the notes how much of the window is left out.
    void NoteWindow(const Window& window);
    int MarginPasses() const { return m_settings.skipCrc8 ? 2 : 3; }
    // Puts what the image left unchecked at the end of its info message.
    void AppendNotes();
    // Why a failing result of the chip's own came (the link's account, or a
    // margin-verify difference), on a line of its own in the error message.
    void AppendDetail(int result);
    // Margin verify under every condition (the middle one unless "SkipCrc8").
    int MarginVerifyAll(const CKVProgramImage& image, const Window& window, const Target& target,
                        uint32_t rangeLength, CKVOperationProgress& progress);
    int MarginVerify(const CKVProgramImage& image, const Window& window, const Target& target, uint32_t rangeLength,
                     const ac912x::MarginCondition& condition, CKVOperationProgress& progress);
    // The algorithm of Read; failure texts go to `report` when it is set.
    int ReadMemory(uint32_t start, uint32_t length, uint8_t* buffer, CKVPluginMessages* report);

    SKVOtpSettings m_settings;
    CKVOtpChipLink m_link;
    CKVOtpOperation m_operation;
    std::string m_crcText;  // survives between blocks, see OnVerifyImage
    std::string m_notes;    // what an image left unchecked, appended to its info message
    std::string m_detail;   // why the operation failed, when the link does not know
    KVVerifyDifference m_difference;  // a Verify's (or Program's margin verify's) first difference; none: 0 differing
    int m_i2cLog = -1;
};
