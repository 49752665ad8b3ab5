/*
 * Carries a chip's firmware over the board's modules as a plugin of the frame. The constructor
 * collects the modules and reports ready only when it has all four. ReadChipID is the step that
 * moves the chip into online mode; programming, reading and verifying do not switch it themselves.
 * Those three check their ranges first and then transfer through m_link, and the Info page reads
 * by the same path under the operation lock.
 */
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
    // The link keeps its own copy of the command module's pointer, so it is built only after the
    // module has been fetched.
    m_link = CKVFirmwareLink(m_commands, &BusFailure());
    SetReady(m_i2c && m_gpio && m_singleWire && m_commands);
    // The reason names the first module found missing, in the order of the tests. Without a board
    // no reason is set here.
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
    // A shared_ptr built from a null pointer and a deleter still runs the deleter when it goes, so
    // the flag is cleared on each way out, including the early returns.
    const std::shared_ptr<void> done(nullptr, [this](void*) { m_readingId = false; });
    if (const int r = SwitchToOnlineMode()) return r;
    const int address = Profile().GetInt(ADDRESS_SECTION, TEMP_ADDRESS_KEY, TEMP_ADDRESS_DEFAULT);
    uint8_t answer[KV_ID_ANSWER_SIZE] = {};
    const int r = KVI2CRead(m_i2c, I2C_BUS, static_cast<uint8_t>(address), 1, ID_REGISTER, answer, sizeof answer,
                            &BusFailure());
    if (r < 0) return r;
    idText = KVIdTextFrom20Bytes(answer);
    return KV_MP_SUCCESS;
}

// Pass a null report to get the verdict without a message, as the page's reads do.
bool CKV4631OnlineUpdate::FirmwareRange(uint32_t start, uint32_t length, CKVPluginMessages* report) {
    // The chip takes word addresses: any other start would put the bytes,
    // and read them back, four-byte aligned below where they belong.
    if (start % WORD_BYTES != 0) {
        if (report) report->SetError(KVFormat("Address 0x%X does not start a 4-byte word", start));
        return false;
    }
    // Subtracting from the size avoids a 32-bit sum that could wrap. Start 0x3FFC leaves 4 bytes,
    // so a length of 8 is refused; the first test keeps the subtraction from going below zero.
    if (start > FIRMWARE_SIZE || length > FIRMWARE_SIZE - start) {
        if (report) report->SetError(KVFormat("Bytes 0x%X to 0x%llX lie beyond the firmware's %u bytes", start,
                                     static_cast<unsigned long long>(start) + length - 1, FIRMWARE_SIZE));
        return false;
    }
    return true;
}

bool CKV4631OnlineUpdate::ImageRange(const CKVProgramImage& image) {
    for (const SKVImageRun& run : image.Runs())
        if (!FirmwareRange(run.start, static_cast<uint32_t>(run.bytes.size()), &Messages())) return false;
    return true;
}

int CKV4631OnlineUpdate::OnProgramImage(const CKVProgramImage& image) {
    // All runs are checked before the first is written, so a bad range in a later run leaves the
    // chip untouched.
    if (!ImageRange(image)) return KV_BB_BAD_PARAMETER;
    CKVOperationProgress progress(Manager(), image.Bytes());
    // Each run is a pass of its own, with its own start address and end command; the progress
    // spans them all.
    for (const SKVImageRun& run : image.Runs())
        if (const int r = m_link.Program(run.start, static_cast<uint32_t>(run.bytes.size()), run.bytes.data(), progress))
            return r;
    return KV_MP_SUCCESS;
}

int CKV4631OnlineUpdate::OnRead(uint32_t start, uint32_t length, uint8_t* buffer) {
    if (!FirmwareRange(start, length, &Messages())) return KV_BB_BAD_PARAMETER;
    CKVOperationProgress progress(Manager(), length);
    return m_link.Read(start, length, buffer, progress);
}

// Reads each run back in full and compares it before going on to the next, so the first failed
// read or difference ends the verify.
int CKV4631OnlineUpdate::OnVerifyImage(const CKVProgramImage& image) {
    if (!ImageRange(image)) return KV_BB_BAD_PARAMETER;
    CKVOperationProgress progress(Manager(), image.Bytes());
    for (const SKVImageRun& run : image.Runs()) {
        std::vector<uint8_t> chip(run.bytes.size());
        if (const int r = m_link.Read(run.start, static_cast<uint32_t>(chip.size()), chip.data(), progress)) return r;
        if (const int r = CompareWithRun(run, chip.data())) return r;
    }
    return KV_MP_SUCCESS;
}

int CKV4631OnlineUpdate::ReadForPage(uint32_t start, uint32_t length, uint8_t* buffer) {
    // Held through the whole read, so that the commands of an operation and of the page do not
    // mix.
    auto lock = LockOperation();
    if (!FirmwareRange(start, length, nullptr)) return KV_BB_BAD_PARAMETER;
    // Made without a manager, since a page refresh is no operation whose progress should be shown.
    CKVOperationProgress silent(nullptr, length);
    return m_link.Read(start, length, buffer, silent);
}

void CKV4631OnlineUpdate::Progress(double fraction) const {
    if (Manager()) Manager()->SetProgress(fraction);
}

// The pages are created without a parent and handed over through the vector. The Info page keeps a
// plain pointer to this object, so it must not be refreshed once the object is gone.
void CKV4631OnlineUpdate::CreatePages(std::vector<QWidget*>& pages) {
    pages.push_back(new CKV4631OnlineSettingDlg(ProductIniPath()));
    pages.push_back(new CKV4631InfoDlg(Manager(), this));
}
