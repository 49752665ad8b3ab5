#include "plugins/livemend/OnlineUpdate.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "plugins/frame/BoardModules.h"
#include "plugins/frame/Format.h"
#include "plugins/frame/I2CTransfer.h"
#include "plugins/frame/IdText.h"
#include "plugins/livemend/OnlineChip.h"
#include "plugins/livemend/OnlineInfoDlg.h"
#include "plugins/livemend/OnlineSettingDlg.h"
#include "plugins/livemend/OnlineSettings.h"

using namespace livemend;

CKV4631OnlineUpdate::CKV4631OnlineUpdate(IKVMemProgramManager* manager, const char* productIniPath)
    : CKVPluginFrame(manager, productIniPath, "Livemend", OMNIBURN_FILE_VERSION) {
    SetMemoryMap({{"Firmware Code", 0, FIRMWARE_SIZE}});
    SetCapabilities(KV_MP_CAP_PROGRAM | KV_MP_CAP_READ | KV_MP_CAP_FILE_EDITOR | KV_MP_CAP_STANDARD);
    if (IKVBridgeBoard* board = Board()) {
        m_i2c = board->GetI2CModule();
        m_gpio = board->GetGPIOModule();
        m_singleWire = KVExtendedModuleOf<IKVExtGSOWModule>(board, KV_EXT_GSOW_MODULE);
        m_commands = KVExtendedModuleOf<IKVExtCustomizedCommandModule>(board, KV_EXT_CUSTOMIZED_COMMAND_MODULE);
    }
    m_link = CKVFirmwareLink(m_commands);
    SetReady(m_i2c && m_gpio && m_singleWire && m_commands);
    if (Board() && !IsReady())
        SetNotReadyReason(KVBoardCannotCarry(Board(),
                                             !m_i2c           ? "I2C transfers"
                                             : !m_gpio        ? "GPIO pins"
                                             : !m_singleWire  ? "single-wire patterns (" KV_EXT_GSOW_MODULE ")"
                                                              : "customized commands (" KV_EXT_CUSTOMIZED_COMMAND_MODULE ")",
                                             "the online update"));
}

int CKV4631OnlineUpdate::ReadChipID(std::string& idText) {
    m_readingId = true;
    const std::shared_ptr<void> done(nullptr, [this](void*) { m_readingId = false; });
    if (!SwitchToOnlineMode()) return KV_MP_DETECT_ID_FAILED;
    const int address = Profile().GetInt(ADDRESS_SECTION, TEMP_ADDRESS_KEY, TEMP_ADDRESS_DEFAULT);
    // A read that fails leaves the zeros: an ID of "0000" and an empty name.
    uint8_t answer[KV_ID_ANSWER_SIZE] = {};
    KVI2CRead(m_i2c, I2C_BUS, static_cast<uint8_t>(address), 1, ID_REGISTER, answer, sizeof answer);
    idText = KVIdTextFrom20Bytes(answer);
    return KV_MP_SUCCESS;
}

bool CKV4631OnlineUpdate::FirmwareRange(uint32_t start, uint32_t length, CKVPluginMessages* report) {
    // The chip takes word addresses: any other start would put the bytes,
    // and read them back, four-byte aligned below where they belong.
    if (start % WORD_BYTES != 0) {
        if (report) report->SetError(KVFormat("Address 0x%X does not start a 4-byte word", start));
        return false;
    }
    if (start > FIRMWARE_SIZE || length > FIRMWARE_SIZE - start) {
        if (report) report->SetError(KVFormat("Bytes 0x%X to 0x%llX lie beyond the firmware's %u bytes", start,
                                     static_cast<unsigned long long>(start) + length - 1, FIRMWARE_SIZE));
        return false;
    }
    return true;
}

void CKV4631OnlineUpdate::Progress(double fraction) const {
    if (Manager()) Manager()->SetProgress(fraction);
}

int CKV4631OnlineUpdate::ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    auto lock = LockOperation();
    Messages().Clear();
    if (!FirmwareRange(start, length, &Messages())) return KV_BB_BAD_PARAMETER;
    m_link.Program(start, length, data, [this](double fraction) { Progress(fraction); });
    return KV_MP_SUCCESS;
}

int CKV4631OnlineUpdate::ReadFirmware(uint32_t start, uint32_t length, uint8_t* buffer, bool forHost) {
    if (!FirmwareRange(start, length, forHost ? &Messages() : nullptr)) return KV_BB_BAD_PARAMETER;
    CKVFirmwareLink::Progress progress;
    if (forHost) progress = [this](double fraction) { Progress(fraction); };
    m_link.Read(start, length, buffer, progress);
    return KV_MP_SUCCESS;
}

int CKV4631OnlineUpdate::Read(uint32_t start, uint32_t length, uint8_t* buffer) {
    auto lock = LockOperation();
    Messages().Clear();
    return ReadFirmware(start, length, buffer, true);
}

int CKV4631OnlineUpdate::VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    auto lock = LockOperation();
    Messages().Clear();
    std::vector<uint8_t> chip(length);
    const int result = ReadFirmware(start, length, chip.data(), true);
    if (result != KV_MP_SUCCESS) return result;
    return std::equal(chip.begin(), chip.end(), data) ? KV_MP_SUCCESS : KV_MP_VERIFY_FAILED;
}

int CKV4631OnlineUpdate::ReadForPage(uint32_t start, uint32_t length, uint8_t* buffer) {
    auto lock = LockOperation();
    return ReadFirmware(start, length, buffer, false);
}

int CKV4631OnlineUpdate::ProgramFile(const char* /*path*/) {
    Guard().SetSpanning(true);
    return KV_BB_NOT_IMPLEMENTED;
}

int CKV4631OnlineUpdate::VerifyFile(const char* /*path*/) {
    Guard().SetSpanning(true);
    return KV_BB_NOT_IMPLEMENTED;
}

int CKV4631OnlineUpdate::ReadAll() {
    Guard().SetSpanning(true);
    return KV_BB_NOT_IMPLEMENTED;
}

void CKV4631OnlineUpdate::CreatePages(std::vector<QWidget*>& pages) {
    pages.push_back(new CKV4631OnlineSettingDlg(ProductIniPath()));
    pages.push_back(new CKV4631InfoDlg(Manager(), this));
}
