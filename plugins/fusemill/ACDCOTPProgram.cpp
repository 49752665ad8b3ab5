#include "plugins/fusemill/ACDCOTPProgram.h"

#include <cerrno>
#include <cstring>

#include "plugins/frame/BoardModules.h"
#include "plugins/frame/MillisecondWait.h"
#include "plugins/frame/Format.h"
#include "plugins/frame/UserNotice.h"
#include "plugins/fusemill/ChipInfoDlg.h"
#include "shared/TextConvert.h"

using namespace ac912x;

namespace {

constexpr uint64_t CAPABILITIES = KV_MP_CAP_BLANK_CHECK | KV_MP_CAP_PROGRAM | KV_MP_CAP_FILE_EDITOR | KV_MP_CAP_STANDARD;

// The ID text: bytes up to the last non-zero one, zeros inside shown as spaces.
std::string IdTextOf(const uint8_t answer[ID_BYTES]) {
    size_t end = ID_BYTES;
    while (end > 0 && answer[end - 1] == 0) --end;
    std::string text;
    for (size_t i = 0; i < end; ++i) text += answer[i] == 0 ? ' ' : static_cast<char>(answer[i]);
    return text;
}

}  // namespace

CKVACDCOTPProgram::CKVACDCOTPProgram(IKVMemProgramManager* manager, const char* productIniPath)
    : CKVPluginFrame(manager, productIniPath, "Fusemill", OMNIBURN_FILE_VERSION), m_operation(Guard()) {
    SetMemoryMap({{"Firmware Code0", 0, 8064},
                  {"Trim0", 8064, 128},
                  {"Firmware Code1", 8192, 8064},
                  {"Trim1", 16256, 128}});
    m_settings = SKVOtpSettings::Read(Profile());
    SetCapabilities(m_settings.readEnable ? CAPABILITIES | KV_MP_CAP_READ : CAPABILITIES);
    if (Board()) SetUpBoard();
}

CKVACDCOTPProgram::~CKVACDCOTPProgram() {
    DestroyPages();
    if (m_i2cLog) std::fclose(m_i2cLog);
}

void CKVACDCOTPProgram::SetUpBoard() {
    m_i2cLog = std::fopen("i2c_log.txt", "w");
    if (!m_i2cLog) {
        char text[KV_MESSAGE_BUFFER_SIZE];
        KVCopyNarrow(text, sizeof text, std::string("i2c_log.txt: ") + std::strerror(errno));
        KVTellUser(text);
    }
    IKVI2CModule* i2c = Board()->GetI2CModule();
    IKVGPIOModule* gpio = Board()->GetGPIOModule();
    auto* wire = KVExtendedModuleOf<IKVExtGSOWModule>(Board(), KV_EXT_GSOW_MODULE);
    if (!i2c || !gpio || !wire) return;
    m_link = CKVOtpChipLink(i2c, gpio, wire);
    SetReady(m_link.SetUp() == 0);
}

void CKVACDCOTPProgram::CreatePages(std::vector<QWidget*>& pages) {
    pages.push_back(new CKVChipInfoDlg(Manager(), ProductIniPath(), this));
}

void CKVACDCOTPProgram::Progress(double fraction) {
    if (Manager()) Manager()->SetProgress(fraction);
}

bool CKVACDCOTPProgram::RefuseBlankLength() {
    if (m_settings.BlankLengthValid()) return false;
    Messages().SetError("Invalid BlankCheck Length");
    return true;
}

int CKVACDCOTPProgram::PowerUp(bool settle) {
    const int r = m_link.SupplyOn();
    if (r) return r;
    if (settle) KVWaitMilliseconds(WAIT_POWER);
    m_link.ModeEntry();
    return m_link.BusCheck();
}

int CKVACDCOTPProgram::FindBlankBlock(int& block) {
    int r = 0;
    for (block = 0; block < 2; ++block) {
        r = m_link.RangeBlankTest(static_cast<int32_t>(block * BLOCK_BYTES), static_cast<uint32_t>(m_settings.blankLength));
        if (r == 0) return 0;
    }
    block = -1;
    return r;
}

int CKVACDCOTPProgram::FindProgrammedBlock(int& block) {
    for (block = 1; block >= 0; --block) {
        if (m_link.RangeBlankTest(static_cast<int32_t>(block * BLOCK_BYTES), static_cast<uint32_t>(m_settings.blankLength)) != 0)
            return 0;
    }
    return RESULT_NO_PROGRAMMED_BLOCK;
}

int CKVACDCOTPProgram::ReadChipID(std::string& idText) {
    m_operation.End();
    int r = m_link.SupplyOn();
    if (r == 0) {
        uint8_t answer[ID_BYTES] = {};
        r = m_link.ReadIdAnswer(answer);
        if (r != 0) {
            m_link.ModeEntry();
            r = m_link.ReadIdAnswer(answer);
        }
        if (r >= 0) idText = IdTextOf(answer);
    }
    m_link.SupplyOff();
    return r;
}

int CKVACDCOTPProgram::BlankCheck() {
    auto lock = LockOperation();
    m_operation.Continue(CKVOtpOperation::Kind::BlankCheck);
    Messages().SetError("IC is not blank");
    Messages().SetInfo(L"");
    if (!IsReady()) return KV_MP_DETECT_ID_FAILED;
    if (RefuseBlankLength()) return KV_BB_BAD_PARAMETER;
    int r = PowerUp(false);
    if (r == 0) {
        if (!m_settings.Automatic()) {
            r = m_link.RangeBlankTest(m_settings.blankStart, static_cast<uint32_t>(m_settings.blankLength));
        } else {
            int block = -1;
            r = FindBlankBlock(block);
            if (r == 0) Messages().SetInfo(KVFormat("Block %d is blank", block));
        }
    }
    m_link.SupplyOff();
    return r;
}

int CKVACDCOTPProgram::BlankTestBlockOne() {
    auto lock = LockOperation();
    if (!IsReady() || !m_settings.BlankLengthValid()) return KV_BB_BAD_PARAMETER;
    int r = PowerUp(false);
    if (r == 0) r = m_link.RangeBlankTest(static_cast<int32_t>(BLOCK_BYTES), static_cast<uint32_t>(m_settings.blankLength));
    m_link.SupplyOff();
    return r;
}
