#pragma once
// Mtpwright's plug-in class: Read ID, Program, Verify and Read of the 4631's
// multi-time-programmable memory, one "Firmware Code" region over the Main
// and the Info area, through the board's customized commands after MTP mode
// entry on pins 34 and 32 and the single-wire module.

#include <cstdint>
#include <string>
#include <vector>

#include "plugins/frame/PluginFrame.h"
#include "plugins/mtpwright/Mtp4631Chip.h"

class CKVOperationProgress;

class CKV4631MtpProgram : public CKVPluginFrame {
public:
    CKV4631MtpProgram(IKVMemProgramManager* manager, const char* productIniPath);

    // The chip's bytes for a page: the same read as Read, but it is no host
    // operation, so it moves no progress bar and marks nothing as under way.
    int ReadChip(uint32_t start, uint32_t length, uint8_t* buffer);

protected:
    int ReadChipID(std::string& idText) override;
    // Each run of the image goes to its area or areas; a range beyond the
    // region is refused before the chip is touched.
    int OnProgramImage(const CKVProgramImage& image) override;
    int OnVerifyImage(const CKVProgramImage& image) override;
    int OnRead(uint32_t start, uint32_t length, uint8_t* buffer) override;
    void CreatePages(std::vector<QWidget*>& pages) override;

private:
    void SetUpBoard();
    int EnterMtpMode();
    void PulseIntoMtpMode();
    int HoldResetLow();

    // Marks the operation as spanning: the pages stay away until the host
    // has fetched its result, since the host may call again.
    void BeginOperation();
    // 0; `failure` with a message when the range leaves the region.
    int CheckRange(uint32_t start, uint32_t length, int failure);
    int CheckImage(const CKVProgramImage& image, int failure);
    int WriteRange(uint32_t start, uint32_t length, const uint8_t* data, CKVOperationProgress& progress);
    int ReadRange(uint32_t start, uint32_t length, uint8_t* buffer, CKVOperationProgress& progress);
    int AreaWrite(const mtp4631::SArea& area, uint32_t address, uint32_t count, const uint8_t* data,
                  CKVOperationProgress& progress);
    int AreaRead(const mtp4631::SArea& area, uint32_t address, uint32_t count, uint8_t* buffer,
                 CKVOperationProgress& progress);
    // One customized command, its failure noted in words.
    int Execute(IKVExtCustomizedCommandModule* commands, uint32_t code, const uint8_t* data, size_t length,
                __SKVCustomizedCommand& record);
    int OpenArea(const mtp4631::SArea& area);
    int WriteRegister(uint8_t reg, const uint8_t* data, size_t length);
    IKVExtCustomizedCommandModule* CommandModule() const;
    // KV_BB_NOT_IMPLEMENTED, with the message that the board cannot carry the commands.
    int NoCommandModule();

    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
    IKVExtGSOWModule* m_wire = nullptr;
};
