// Construction, board set-up, Read ID and the three operations over the
// "Firmware Code" region.
#include "plugins/mtpwright/MtpProgram.h"

#include <cstring>

#include "plugins/frame/BoardModules.h"
#include "plugins/frame/Format.h"
#include "plugins/frame/I2CTransfer.h"
#include "plugins/frame/IdText.h"
#include "plugins/mtpwright/InfoDlg.h"
#include "plugins/mtpwright/MtpAreaParts.h"
#include "plugins/mtpwright/RangeProgress.h"
#include "plugins/mtpwright/SingleWirePattern.h"

using namespace mtp4631;

CKV4631MtpProgram::CKV4631MtpProgram(IKVMemProgramManager* manager, const char* productIniPath)
    : CKVPluginFrame(manager, productIniPath, "Mtpwright", OMNIBURN_FILE_VERSION) {
    SetMemoryMap({{"Firmware Code", 0, REGION_LENGTH}});
    SetCapabilities(KV_MP_CAP_PROGRAM | KV_MP_CAP_READ | KV_MP_CAP_FILE_EDITOR | KV_MP_CAP_STANDARD);
    SetReady(SetUpBoard());
}

bool CKV4631MtpProgram::SetUpBoard() {
    IKVBridgeBoard* board = Board();
    if (!board) return false;
    m_i2c = board->GetI2CModule();
    m_gpio = board->GetGPIOModule();
    m_wire = KVExtendedModuleOf<IKVExtGSOWModule>(board, KV_EXT_GSOW_MODULE);
    if (!m_i2c || !m_gpio || !m_wire) return false;
    KVSingleWirePattern idle(IDLE_PATTERN_COUNT, IDLE_PATTERN, sizeof IDLE_PATTERN);
    return m_wire->GSOWConfigure(WIRE_IDLE_TIMING, WIRE_MODE) >= 0 && m_wire->GSOWSend(idle.Buffer(), 0) >= 0 &&
           m_gpio->GPIOSetDirection(PIN_WIRE, 0) >= 0 &&
           m_i2c->I2CSetFrequency(BUS, KV_I2C_FREQUENCY_KHZ, I2C_KHZ) == 0;
}

IKVExtCustomizedCommandModule* CKV4631MtpProgram::CommandModule() const {
    return KVExtendedModuleOf<IKVExtCustomizedCommandModule>(Board(), KV_EXT_CUSTOMIZED_COMMAND_MODULE);
}

int CKV4631MtpProgram::NoCommandModule() {
    Messages().SetError(KVBoardCannotCarry(Board(), "customized commands (" KV_EXT_CUSTOMIZED_COMMAND_MODULE ")",
                                           "MTP programming"));
    return KV_BB_NOT_IMPLEMENTED;
}

int CKV4631MtpProgram::WriteRegister(uint8_t reg, const uint8_t* data, size_t length) {
    return KVI2CWrite(m_i2c, BUS, SLAVE, 1, reg, data, length);
}

// A chip that is not in MTP mode does not answer its address: enter the
// mode and ask once more.
int CKV4631MtpProgram::ReadChipID(std::string& idText) {
    uint8_t answer[KV_ID_ANSWER_SIZE] = {};
    int result = KVI2CRead(m_i2c, BUS, SLAVE, 1, REG_ID, answer, sizeof answer);
    if (result != 0) {
        EnterMtpMode();
        result = KVI2CRead(m_i2c, BUS, SLAVE, 1, REG_ID, answer, sizeof answer);
        if (result < 0) return result;
    }
    idText = KVIdTextFrom20Bytes(answer);
    return result;
}

void CKV4631MtpProgram::CreatePages(std::vector<QWidget*>& pages) {
    pages.push_back(new CKV4631InfoDlg(Manager(), this));
}

// Addresses beyond the region would reach past the Info area, where code
// 4's shortened address wraps onto cells that hold other data.
int CKV4631MtpProgram::CheckRange(uint32_t start, uint32_t length, const void* bytes, int failure) {
    if (uint64_t(start) + length > REGION_LENGTH) {
        Messages().SetError(KVFormat("Address 0x%X, %u bytes: outside Firmware Code (0x0000-0x%04X)", start,
                                     length, REGION_LENGTH - 1));
        return failure;
    }
    return length && !bytes ? KV_BB_BAD_PARAMETER : 0;
}

// The operation holds the chip until it returns; the pages stay away until
// the host has fetched its result, since the host may call again.
CKVOperationGuard::Lock CKV4631MtpProgram::BeginOperation() {
    auto lock = LockOperation();
    Guard().SetSpanning(true);
    Messages().Clear();
    return lock;
}

int CKV4631MtpProgram::ProgramBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    auto lock = BeginOperation();
    if (const int refused = CheckRange(start, length, data, KV_MP_PROGRAM_FAILED)) return refused;
    SAreaParts parts;
    SplitIntoAreas(start, length, parts);
    CKVRangeProgress progress(Manager(), length);
    int result = 0;
    for (size_t i = 0; i < parts.count && result >= 0; ++i) {
        const SAreaPart& p = parts.part[i];
        result = AreaWrite(*p.area, p.address, p.count, data + p.offset, progress);
    }
    return result;
}

int CKV4631MtpProgram::VerifyBlock(uint32_t start, uint32_t length, const uint8_t* data) {
    auto lock = BeginOperation();
    if (const int refused = CheckRange(start, length, data, KV_MP_VERIFY_FAILED)) return refused;
    std::vector<uint8_t> chip(length);
    CKVRangeProgress progress(Manager(), length);
    const int result = ReadRange(start, length, chip.data(), progress);
    if (result < 0) return result;
    if (length && std::memcmp(chip.data(), data, length) != 0) return KV_MP_VERIFY_FAILED;
    return result;
}

int CKV4631MtpProgram::Read(uint32_t start, uint32_t length, uint8_t* buffer) {
    auto lock = BeginOperation();
    if (const int refused = CheckRange(start, length, buffer, KV_MP_RAD_FAILED)) return refused;
    CKVRangeProgress progress(Manager(), length);
    return ReadRange(start, length, buffer, progress);
}

int CKV4631MtpProgram::ReadChip(uint32_t start, uint32_t length, uint8_t* buffer) {
    auto lock = LockOperation();
    if (!IsReady()) return KV_MP_DETECT_ID_FAILED;
    if (uint64_t(start) + length > REGION_LENGTH) return KV_MP_RAD_FAILED;
    CKVRangeProgress silent(nullptr, length);
    return ReadRange(start, length, buffer, silent);
}

// One MTP mode entry for the whole range, then each area with its own
// register set-up.
int CKV4631MtpProgram::ReadRange(uint32_t start, uint32_t length, uint8_t* buffer, CKVRangeProgress& progress) {
    if (length == 0) return 0;
    if (!buffer) return KV_BB_BAD_PARAMETER;
    if (!CommandModule()) return NoCommandModule();
    SAreaParts parts;
    SplitIntoAreas(start, length, parts);
    int result = EnterMtpMode();
    for (size_t i = 0; i < parts.count && result >= 0; ++i) {
        const SAreaPart& p = parts.part[i];
        result = AreaRead(*p.area, p.address, p.count, buffer + p.offset, progress);
    }
    return result;
}
