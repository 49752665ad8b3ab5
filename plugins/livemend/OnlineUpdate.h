#pragma once
// Livemend's plug-in: online firmware update of 4631 chips. Read ID moves
// the chip into its online-update mode (power cycle, then the switch
// command at its ordinary address) and reads its ID at the update address;
// Program, Verify and Read move the 16 KiB firmware through the board's
// customized commands. Its pages are "Setting" and "Info".

#include <atomic>
#include <cstdint>
#include <string>

#include "plugins/frame/PluginFrame.h"
#include "plugins/livemend/FirmwareLink.h"

class CKV4631OnlineUpdate : public CKVPluginFrame {
public:
    CKV4631OnlineUpdate(IKVMemProgramManager* manager, const char* productIniPath);

    // For the Info page, under the guard it took: Read without touching the
    // host's progress bar or messages.
    int ReadForPage(uint32_t start, uint32_t length, uint8_t* buffer);
    // True while Read ID (with its switch of several seconds) runs.
    bool ReadingID() const { return m_readingId; }

protected:
    int ReadChipID(std::string& idText) override;
    // Every run of the image goes out in a pass of its own. A run that does
    // not start a word or reaches beyond the firmware is refused with -1
    // before any command; a command the board refuses ends the operation
    // with the board's code.
    int OnProgramImage(const CKVProgramImage& image) override;
    int OnVerifyImage(const CKVProgramImage& image) override;
    int OnRead(uint32_t start, uint32_t length, uint8_t* buffer) override;
    void CreatePages(std::vector<QWidget*>& pages) override;

private:
    // Power cycle and switch, or nothing when the chip already answers at
    // its update address. KV_MP_DETECT_ID_FAILED when the chip did not turn
    // up within the scan window (the error message then lists the
    // addresses seen); the board's code when the switch write or the
    // board's command failed.
    int SwitchToOnlineMode();
    // Addresses the chip's firmware can hold; otherwise answers false and
    // says why in `report` when it is set.
    bool FirmwareRange(uint32_t start, uint32_t length, CKVPluginMessages* report);
    bool ImageRange(const CKVProgramImage& image);
    void Progress(double fraction) const;

    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
    IKVExtGSOWModule* m_singleWire = nullptr;
    IKVExtCustomizedCommandModule* m_commands = nullptr;
    livemend::CKVFirmwareLink m_link{nullptr, nullptr};
    uint8_t m_slaveAddress = 0;   // of the last switch
    uint8_t m_onlineAddress = 0;  // of the last switch
    std::atomic<bool> m_readingId{false};
};
