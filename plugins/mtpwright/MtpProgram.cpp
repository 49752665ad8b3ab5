// Construction, board set-up, Read ID and the three operations over the
// "Firmware Code" region.
#include "plugins/mtpwright/MtpProgram.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/frame/BoardModules.h"
#include "plugins/frame/Format.h"
#include "plugins/frame/I2CTransfer.h"
#include "plugins/frame/IdText.h"
#include "plugins/mtpwright/InfoDlg.h"
#include "plugins/mtpwright/MtpAreaParts.h"
#include "plugins/frame/OperationProgress.h"
#include "plugins/mtpwright/SingleWirePattern.h"

using namespace mtp4631;

CKV4631MtpProgram::CKV4631MtpProgram(IKVMemProgramManager* manager, const char* productIniPath)
    : CKVPluginFrame(manager, productIniPath, "Mtpwright", OMNIBURN_FILE_VERSION) {
    SetMemoryMap({{"Firmware Code", 0, REGION_LENGTH}});
    SetCapabilities(KV_MP_CAP_PROGRAM | KV_MP_CAP_READ | KV_MP_CAP_FILE_EDITOR | KV_MP_CAP_STANDARD);
    if (Board()) SetUpBoard();
}

void CKV4631MtpProgram::SetUpBoard() {
    IKVBridgeBoard* board = Board();
    m_i2c = board->GetI2CModule();
    m_gpio = board->GetGPIOModule();
    m_wire = KVExtendedModuleOf<IKVExtGSOWModule>(board, KV_EXT_GSOW_MODULE);
    // These three modules are required before any bus traffic, and the message names the first one
    // missing. The customized-command module is not among them: CommandModule looks it up at each
    // use, so Read ID does not depend on it.
    if (!m_i2c || !m_gpio || !m_wire) {
        SetNotReadyReason(KVBoardCannotCarry(board,
                                             !m_i2c    ? "I2C transfers"
                                             : !m_gpio ? "GPIO pins"
                                                       : "single-wire patterns (" KV_EXT_GSOW_MODULE ")",
                                             "MTP programming"));
        return;
    }
    // Each step runs only when the one before it did not answer negative; a negative code is kept
    // in r and reaches SetUpFailed. The wire becomes an input only after the idle pattern has gone
    // out, so the board does not drive it between patterns.
    KVSingleWirePattern idle(IDLE_PATTERN_COUNT, IDLE_PATTERN, sizeof IDLE_PATTERN);
    CKVBusFailure& failure = BusFailure();
    int r = failure.Note(m_wire->GSOWConfigure(WIRE_IDLE_TIMING, WIRE_MODE), "Configuring the single-wire module");
    if (r >= 0) r = failure.Note(m_wire->GSOWSend(idle.Buffer(), 0), "Sending the single-wire idle pattern");
    if (r >= 0) r = failure.Note(m_gpio->GPIOSetDirection(PIN_WIRE, 0), KVFormat("Setting GPIO %d to input", PIN_WIRE));
    if (r >= 0) r = failure.Note(m_i2c->I2CSetFrequency(BUS, KV_I2C_FREQUENCY_KHZ, I2C_KHZ), KVFormat("Setting the I2C bus to %u kHz", I2C_KHZ));
    if (r == 0)
        SetReady(true);
    else
        SetUpFailed(r);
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
    return KVI2CWrite(m_i2c, BUS, SLAVE, 1, reg, data, length, &BusFailure());
}

// A chip that is not in MTP mode does not answer its address: enter the
// mode and ask once more.
int CKV4631MtpProgram::ReadChipID(std::string& idText) {
    uint8_t answer[KV_ID_ANSWER_SIZE] = {};
    int result = KVI2CRead(m_i2c, BUS, SLAVE, 1, REG_ID, answer, sizeof answer, &BusFailure());
    // Any nonzero first answer leads to one mode entry and a second read. The entry's own result
    // is not consulted, since the second read shows whether the chip answers.
    if (result != 0) {
        EnterMtpMode();
        result = KVI2CRead(m_i2c, BUS, SLAVE, 1, REG_ID, answer, sizeof answer, &BusFailure());
        if (result < 0) return result;
    }
    idText = KVIdTextFrom20Bytes(answer);
    return result;
}

void CKV4631MtpProgram::CreatePages(std::vector<QWidget*>& pages) {
    // The page keeps both pointers and reads the chip through ReadChip, so it must not be used
    // after this object is gone.
    pages.push_back(new CKV4631InfoDlg(Manager(), this));
}

// Addresses beyond the region would reach past the Info area, where code
// 4's shortened address wraps onto cells that hold other data.
int CKV4631MtpProgram::CheckRange(uint32_t start, uint32_t length, int failure) {
    // The sum is taken in 64 bits: start 0xFFFFFFF0 with 0x20 bytes would wrap to 0x10 in 32 bits
    // and pass. An empty range at REGION_LENGTH is accepted.
    if (uint64_t(start) + length > REGION_LENGTH) {
        Messages().SetError(KVFormat("Address 0x%X, %u bytes: outside Firmware Code (0x0000-0x%04X)", start,
                                     length, REGION_LENGTH - 1));
        return failure;
    }
    return 0;
}

// Every run is checked before the first write, so a bad later run cannot leave earlier ones
// programmed. `failure` must be nonzero, because the callers take zero as permission to go on.
int CKV4631MtpProgram::CheckImage(const CKVProgramImage& image, int failure) {
    for (const SKVImageRun& run : image.Runs())
        if (const int refused = CheckRange(run.start, static_cast<uint32_t>(run.bytes.size()), failure)) return refused;
    return 0;
}

void CKV4631MtpProgram::BeginOperation() { Guard().SetSpanning(true); }

int CKV4631MtpProgram::OnProgramImage(const CKVProgramImage& image) {
    // Comes before the range check, so a refused operation is marked as spanning too.
    BeginOperation();
    if (const int refused = CheckImage(image, KV_MP_PROGRAM_FAILED)) return refused;
    CKVOperationProgress progress(Manager(), image.Bytes());
    int result = 0;
    for (const SKVImageRun& run : image.Runs())
        if ((result = WriteRange(run.start, static_cast<uint32_t>(run.bytes.size()), run.bytes.data(), progress)) < 0)
            return result;
    return result;
}

// The caller has checked the range, so the split's answer is not used; a refused split would yield
// no parts and return 0 with nothing written. `offset` finds a part's bytes within the run, so in
// a write crossing 0x4000 the Info part starts right after the last Main byte.
int CKV4631MtpProgram::WriteRange(uint32_t start, uint32_t length, const uint8_t* data,
                                  CKVOperationProgress& progress) {
    SAreaParts parts;
    SplitIntoAreas(start, length, parts);
    int result = 0;
    for (size_t i = 0; i < parts.count && result >= 0; ++i) {
        const SAreaPart& p = parts.part[i];
        result = AreaWrite(*p.area, p.address, p.count, data + p.offset, progress);
    }
    return result;
}

int CKV4631MtpProgram::OnVerifyImage(const CKVProgramImage& image) {
    BeginOperation();
    if (const int refused = CheckImage(image, KV_MP_VERIFY_FAILED)) return refused;
    CKVOperationProgress progress(Manager(), image.Bytes());
    int result = 0;
    for (const SKVImageRun& run : image.Runs()) {
        // Only bytes the image holds are compared; gaps between runs do not count. Each run is
        // read whole, and the first that differs ends the check.
        std::vector<uint8_t> chip(run.bytes.size());
        if ((result = ReadRange(run.start, static_cast<uint32_t>(chip.size()), chip.data(), progress)) < 0)
            return result;
        if (const int differs = CompareWithRun(run, chip.data())) return differs;
    }
    return result;
}

int CKV4631MtpProgram::OnRead(uint32_t start, uint32_t length, uint8_t* buffer) {
    BeginOperation();
    if (const int refused = CheckRange(start, length, KV_MP_RAD_FAILED)) return refused;
    CKVOperationProgress progress(Manager(), length);
    return ReadRange(start, length, buffer, progress);
}

int CKV4631MtpProgram::ReadChip(uint32_t start, uint32_t length, uint8_t* buffer) {
    // The lock comes first, so readiness is judged while it is held. A bad range returns a bare
    // code instead of going through CheckRange, which would set an error message for a mere page
    // refresh.
    auto lock = LockOperation();
    if (!IsReady()) return KV_MP_DETECT_ID_FAILED;
    if (uint64_t(start) + length > REGION_LENGTH) return KV_MP_RAD_FAILED;
    CKVOperationProgress silent(nullptr, length);
    return ReadRange(start, length, buffer, silent);
}

// One MTP mode entry for the whole range, then each area with its own
// register set-up.
int CKV4631MtpProgram::ReadRange(uint32_t start, uint32_t length, uint8_t* buffer, CKVOperationProgress& progress) {
    // The order matters: an empty read succeeds even with a null buffer, and a board without the
    // command module is turned down before EnterMtpMode can pulse the reset pin.
    if (length == 0) return 0;
    if (!buffer) return KV_BB_BAD_PARAMETER;
    if (!CommandModule()) return NoCommandModule();
    SAreaParts parts;
    SplitIntoAreas(start, length, parts);
    int result = EnterMtpMode();
    // A failed entry skips both areas; a failure in Main leaves the Info part of the buffer
    // unwritten.
    for (size_t i = 0; i < parts.count && result >= 0; ++i) {
        const SAreaPart& p = parts.part[i];
        result = AreaRead(*p.area, p.address, p.count, buffer + p.offset, progress);
    }
    return result;
}
