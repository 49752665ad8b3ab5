#pragma once
// Fusemill's plug-in: Read ID, Blank Check, Program, Verify and Read of the
// one-time-programmable memory of 912x AC/DC controllers (two 8 KiB blocks,
// so that a chip can be programmed twice), with the "Info" page.

#include <cstdio>
#include <string>

#include "plugins/frame/PluginFrame.h"
#include "plugins/fusemill/OtpChipLink.h"
#include "plugins/fusemill/OtpOperation.h"
#include "plugins/fusemill/OtpSettings.h"

class CKVACDCOTPProgram : public CKVPluginFrame {
public:
    CKVACDCOTPProgram(IKVMemProgramManager* manager, const char* productIniPath);
    ~CKVACDCOTPProgram() override;

    int BlankCheck() override;
    int ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) override;
    // Answers -9 (the host walks the blocks) and starts a Program operation.
    int ProgramFile(const char* path) override;
    int VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) override;
    // Answers -9 (the host walks the blocks) and starts a Verify operation.
    int VerifyFile(const char* path) override;
    int Read(uint32_t start, uint32_t length, uint8_t* buffer) override;

    // For the Info page: the range blank test of OTP block 1, in a powered
    // session of its own; 0 when block 1 is blank.
    int BlankTestBlockOne();
    // For the Info page: Read without touching the host's messages.
    int ReadChip(uint32_t start, uint32_t length, uint8_t* buffer);
    const SKVOtpSettings& Settings() const { return m_settings; }

protected:
    int ReadChipID(std::string& idText) override;
    void CreatePages(std::vector<QWidget*>& pages) override;
    void OperationReported() override { m_operation.End(); }

private:
    // The window margin verify compares, bounded by the data handed in.
    struct Window {
        uint32_t words = 0;   // words compared
        uint32_t wanted = 0;  // words the settings ask for
    };

    void SetUpBoard();
    // ProgramFile / VerifyFile: a new operation, answered -9.
    int OfferFile(CKVOtpOperation::Kind kind);
    // The common start of ProgramBlock and VerifyBlock: false when the block
    // does not go on to the chip, with `result` to answer.
    bool StartBlock(CKVOtpOperation::Kind kind, uint32_t length, const uint8_t* data, int& result);
    // Sets "Invalid BlankCheck Length" when range blank tests would be meaningless.
    bool RefuseBlankLength();
    // Supply on, (settle,) mode entry, bus check.
    int PowerUp(bool settle);
    // The first blank block, 0 then 1; the last test's result.
    int FindBlankBlock(int& block);
    // The last programmed block, 1 then 0; RESULT_NO_PROGRAMMED_BLOCK when both are blank.
    int FindProgrammedBlock(int& block);
    int ProgramTarget(uint32_t s, uint32_t length, const uint8_t* data, int block);
    int VerifyTarget(uint32_t s, uint32_t length, const uint8_t* data);
    // True when the CRC word at `offset` lies wholly in the data.
    bool CrcWordInData(uint32_t offset, uint32_t length);
    Window VerifyWindow(uint32_t length);
    // Puts what the block left unchecked at the end of its info message.
    void AppendNotes();
    // Margin verify under every condition (the middle one unless "SkipCrc8").
    int MarginVerifyAll(const uint8_t* data, const Window& window, uint32_t s, uint32_t rangeLength);
    int MarginVerify(const uint8_t* data, const Window& window, uint32_t s, uint32_t rangeLength,
                     const ac912x::MarginCondition& condition);
    // The algorithm of Read; failure texts go to `report` when it is set.
    int ReadMemory(uint32_t start, uint32_t length, uint8_t* buffer, CKVPluginMessages* report);
    void Progress(double fraction);

    SKVOtpSettings m_settings;
    CKVOtpChipLink m_link;
    CKVOtpOperation m_operation;
    std::string m_crcText;  // survives between blocks, see VerifyBlock
    std::string m_notes;    // what a block left unchecked, appended to its info message
    std::FILE* m_i2cLog = nullptr;
};
