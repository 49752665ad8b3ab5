// A register-map chip's plug-in on the SDK: its ID is the first bytes of
// the chip's registers, its Read reads the registers. [Sample] in the
// product file names the slave and the ID's length.
#include <cstdio>

#include "plugins/frame/I2CTransfer.h"
#include "plugins/frame/PluginExports.h"
#include "plugins/frame/PluginFrame.h"

class CKVSdkSample : public CKVPluginFrame {
public:
    CKVSdkSample(IKVMemProgramManager* manager, const char* productIniPath)
        : CKVPluginFrame(manager, productIniPath, "SdkSample", OMNIBURN_FILE_VERSION) {
        m_slave = static_cast<uint8_t>(Profile().GetInt(L"Sample", L"Slave", 0x50));
        m_idLength = static_cast<size_t>(Profile().GetInt(L"Sample", L"IdLength", 4));
        SetMemoryMap({{"Registers", 0, 16}});
        SetCapabilities(KV_MP_CAP_READ | KV_MP_CAP_STANDARD);
        SetReady(Board() && Board()->GetI2CModule());
    }

protected:
    // The frame's Read runs it under the operation guard.
    int OnRead(uint32_t start, uint32_t length, uint8_t* buffer) override {
        return KVI2CRead(Board()->GetI2CModule(), 0, m_slave, 1, start, buffer, length);
    }
    int ReadChipID(std::string& idText) override {
        uint8_t id[16] = {};
        if (m_idLength > sizeof id) m_idLength = sizeof id;
        const int result = KVI2CRead(Board()->GetI2CModule(), 0, m_slave, 1, 0, id, m_idLength);
        if (result < 0) return result;
        char text[3];
        for (size_t i = 0; i < m_idLength; ++i) {
            std::snprintf(text, sizeof text, "%02X", id[i]);
            idText += text;
        }
        return 0;
    }

private:
    uint8_t m_slave = 0x50;
    size_t m_idLength = 4;
};

KV_PLUGIN_EXPORTS(CKVSdkSample)
