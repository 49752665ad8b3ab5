/*
 * Prepares the plug-in for its chip and carries out the ID read and the blank checks. The
 * constructor reads the settings and, when there is a board, builds m_link over its I2C, GPIO and
 * single-wire modules; operations are refused until that has made the plug-in ready. A blank check
 * then runs in a session opened by PowerUp, whose exit action ends it, and tests either the
 * configured range or the OTP blocks in turn. Failures leave their account in m_link or m_detail,
 * which AppendDetail adds to the host's error message.
 */
#include "plugins/fusemill/ACDCOTPProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "plugins/frame/BoardModules.h"
#include "plugins/frame/Format.h"
#include "plugins/frame/LogPlace.h"
#include "plugins/frame/MillisecondWait.h"
#include "plugins/fusemill/ChipInfoDlg.h"

using namespace ac912x;

namespace {

constexpr uint64_t CAPABILITIES = KV_MP_CAP_BLANK_CHECK | KV_MP_CAP_PROGRAM | KV_MP_CAP_FILE_EDITOR | KV_MP_CAP_STANDARD;
constexpr const char* I2C_LOG = "i2c_log.txt";

// The ID text: bytes up to the last non-zero one, zeros inside shown as spaces.
std::string IdTextOf(const uint8_t answer[ID_BYTES]) {
    // The bytes 0x41, 0x00, 0x42 followed by zeros give "A B"; an answer of zeros alone gives an
    // empty text.
    size_t end = ID_BYTES;
    while (end > 0 && answer[end - 1] == 0) --end;
    std::string text;
    for (size_t i = 0; i < end; ++i) text += answer[i] == 0 ? ' ' : static_cast<char>(answer[i]);
    return text;
}

}  // namespace

CKVACDCOTPProgram::CKVACDCOTPProgram(IKVMemProgramManager* manager, const char* productIniPath)
    : CKVPluginFrame(manager, productIniPath, "Fusemill", OMNIBURN_FILE_VERSION), m_operation(Guard()) {
    // Each 8192-byte OTP block is listed as 8064 bytes of code and 128 of trim, so the second pair
    // starts at 8192 and 16256 and the map ends at 16384, which is MEMORY_BYTES.
    SetMemoryMap({{"Firmware Code0", 0, 8064},
                  {"Trim0", 8064, 128},
                  {"Firmware Code1", 8192, 8064},
                  {"Trim1", 16256, 128}});
    m_settings = SKVOtpSettings::Read(Profile());
    // The settings must have been read by now, since they decide whether Read is offered.
    SetCapabilities(m_settings.readEnable ? CAPABILITIES | KV_MP_CAP_READ : CAPABILITIES);
    if (Board()) SetUpBoard();
}

CKVACDCOTPProgram::~CKVACDCOTPProgram() {
    // The Info page keeps a pointer to this object and calls into it, so the pages go while the
    // members they use still exist.
    DestroyPages();
    if (m_i2cLog >= 0) close(m_i2cLog);
}

// The log is appended to and never followed through a link; a name that is
// not a plain file (a FIFO would block the open) is told and left alone.
void CKVACDCOTPProgram::OpenI2CLog() {
    std::string problem;
    const std::string path = KVPluginLogPath(I2C_LOG, problem);
    if (problem.empty()) {
        // O_NOFOLLOW makes the open fail on a symbolic link. With O_NONBLOCK a FIFO without a
        // reader fails at once instead of waiting; one with a reader opens, which is why the type
        // is checked afterwards.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        struct stat info{};
        if (fd < 0) {
            problem = std::strerror(errno);
        } else if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            problem = "not a regular file";
            close(fd);
        } else {
            m_i2cLog = fd;
            return;
        }
    }
    // A log that cannot be opened is only reported: the board set-up goes on, and m_i2cLog stays
    // -1, which tells the destructor that there is nothing to close.
    TellUser((path.empty() ? std::string(I2C_LOG) : path) + ": " + problem);
}

void CKVACDCOTPProgram::SetUpBoard() {
    OpenI2CLog();
    IKVI2CModule* i2c = Board()->GetI2CModule();
    IKVGPIOModule* gpio = Board()->GetGPIOModule();
    auto* wire = KVExtendedModuleOf<IKVExtGSOWModule>(Board(), KV_EXT_GSOW_MODULE);
    // All three modules are needed. The reason names the first one missing, in the order I2C,
    // GPIO, single wire.
    if (!i2c || !gpio || !wire) {
        SetNotReadyReason(KVBoardCannotCarry(Board(),
                                             !i2c    ? "I2C transfers"
                                             : !gpio ? "GPIO pins"
                                                     : "single-wire patterns (" KV_EXT_GSOW_MODULE ")",
                                             "OTP programming"));
        return;
    }
    m_link = CKVOtpChipLink(i2c, gpio, wire, &BusFailure());
    const int r = m_link.SetUp();
    if (r == 0)
        SetReady(true);
    else
        SetUpFailed(r);
}

void CKVACDCOTPProgram::CreatePages(std::vector<QWidget*>& pages) {
    pages.push_back(new CKVChipInfoDlg(Manager(), ProductIniPath(), this));
}

bool CKVACDCOTPProgram::RefuseBlankLength() {
    if (m_settings.BlankLengthValid()) return false;
    Messages().SetError("Invalid BlankCheck Length");
    return true;
}

// The length check is passed over only for a Verify whose settings are not automatic, as that one
// runs no range blank test.
int CKVACDCOTPProgram::Refusal(CKVOtpOperation::Kind kind) {
    if (!IsReady()) return KV_MP_DETECT_ID_FAILED;
    // Range blank tests choose an automatic block, and Program and Blank Check always run one.
    if ((kind != CKVOtpOperation::Kind::Verify || m_settings.Automatic()) && RefuseBlankLength())
        return KV_BB_BAD_PARAMETER;
    return 0;
}

int CKVACDCOTPProgram::PowerUp(bool settle, CKVExitAction& supply) {
    m_link.ClearProblem();
    // What an earlier operation left behind would otherwise be reported by AppendDetail as the
    // cause of this one's failure.
    m_detail.clear();
    m_difference = {};
    // Armed before the supply is switched on, so that a failed switch-on or bus check also ends in
    // SupplyOff. The caller must keep the action alive for as long as it uses the chip.
    supply = CKVExitAction([this] { m_link.SupplyOff(); });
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
        // KV_MP_VERIFY_FAILED is the test's way of saying "not blank", and only that moves on to
        // the next block; success and other failures both end the search.
        if (r != KV_MP_VERIFY_FAILED) break;
    }
    // With both blocks in use the loop leaves the index at 2, which must not pass for a block.
    if (r) block = -1;
    return r;
}

int CKVACDCOTPProgram::FindProgrammedBlock(int& block) {
    // FindBlankBlock hands out block 0 first, so when block 1 is in use it holds the later image
    // and has to be looked at first.
    for (block = 1; block >= 0; --block) {
        const int r = m_link.RangeBlankTest(static_cast<int32_t>(block * BLOCK_BYTES),
                                            static_cast<uint32_t>(m_settings.blankLength));
        // Here a block that is not blank is the one wanted, so the failed blank test counts as
        // success.
        if (r == KV_MP_VERIFY_FAILED) return 0;
        if (r) return r;
    }
    return RESULT_NO_PROGRAMMED_BLOCK;
}

void CKVACDCOTPProgram::AppendDetail(int result) {
    if (result == 0) return;
    // The operation's own reason goes before the link's account.
    std::string detail = m_detail.empty() ? m_link.Problem() : m_detail;
    if (!detail.empty()) {
        const std::wstring& error = Messages().Error();
        if (!error.empty() && error.back() != L'\n') Messages().AppendError("\r\n");
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold.
        detail[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(detail[0])));
        Messages().AppendError(detail + "\r\n");
    }
    if (m_difference.differing) NoteDifference(m_difference);
}

int CKVACDCOTPProgram::ReadChipID(std::string& idText) {
    m_operation.End();
    CKVExitAction supply([this] { m_link.SupplyOff(); });
    int r = m_link.SupplyOn();
    if (r == 0) {
        uint8_t answer[ID_BYTES] = {};
        r = m_link.ReadIdAnswer(answer);
        // The ID is first asked for without mode entry; any result but 0 brings one more try after
        // it.
        if (r != 0) {
            m_link.ModeEntry();
            r = m_link.ReadIdAnswer(answer);
        }
        // A positive result still fills in the text and is returned as it is, while a negative one
        // leaves idText untouched.
        if (r >= 0) idText = IdTextOf(answer);
    }
    return r;
}

int CKVACDCOTPProgram::OnBlankCheck() {
    m_operation.Continue(CKVOtpOperation::Kind::BlankCheck);
    // Set before the test, so that a result of KV_MP_VERIFY_FAILED already has its text; the other
    // failures of the test clear it again below.
    Messages().SetError("IC is not blank");
    Messages().SetInfo(L"");
    if (const int refused = Refusal(CKVOtpOperation::Kind::BlankCheck)) return refused;
    // Declared at this level so that the supply stays on through the test and goes off when the
    // method returns.
    CKVExitAction supply;
    int r = PowerUp(false, supply);
    if (r == 0) {
        if (!m_settings.Automatic()) {
            r = m_link.RangeBlankTest(m_settings.blankStart, static_cast<uint32_t>(m_settings.blankLength));
        } else {
            int block = -1;
            r = FindBlankBlock(block);
            if (r == 0) Messages().SetInfo(KVFormat("Block %d is blank", block));
        }
    }
    // A chip the test could not reach is not known to be anything.
    if (r != 0 && r != KV_MP_VERIFY_FAILED) Messages().SetError(L"");
    AppendDetail(r);
    return r;
}

int CKVACDCOTPProgram::BlankTestBlockOne() {
    auto lock = LockOperation();
    // The length is checked directly, since RefuseBlankLength would write to the host's error
    // message, which a page refresh must leave alone.
    if (!IsReady() || !m_settings.BlankLengthValid()) return KV_BB_BAD_PARAMETER;
    CKVExitAction supply;
    int r = PowerUp(false, supply);
    if (r == 0) r = m_link.RangeBlankTest(static_cast<int32_t>(BLOCK_BYTES), static_cast<uint32_t>(m_settings.blankLength));
    return r;
}
