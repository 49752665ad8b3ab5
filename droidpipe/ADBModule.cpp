#include "droidpipe/ADBModule.h"

#include <chrono>
#include <thread>

#include "droidpipe/ReplyText.h"
#include "droidpipe/ResultText.h"
#include "shared/KVResult.h"
#include "shared/TextConvert.h"

namespace droidpipe {

std::atomic<int> CADBModule::IS_LOG{1};
std::atomic<unsigned> CADBModule::RETRY_DELAY_TIME{1};
std::atomic<unsigned> CADBModule::MAX_RETRY_COUNT{500};
std::atomic<unsigned> CADBModule::CMD_DELAY_TIME{1};
std::atomic<int> CADBModule::ADB_CHECK_FLAG[4] = {1, 1, 1, 1};
std::wstring CADBModule::ADB_CMD[4] = {L"su", L"mount", L"mount -t debugfs debugfs /sys/kernel/debug",
                                       L"cd /sys/kernel/debug/kv-regmap"};

void CADBModule::RestoreDefaults() {
    IS_LOG = 1;
    RETRY_DELAY_TIME = 1;
    MAX_RETRY_COUNT = 500;
    CMD_DELAY_TIME = 1;
    for (auto& flag : ADB_CHECK_FLAG) flag = 1;
    ADB_CMD[0] = L"su";
    ADB_CMD[1] = L"mount";
    ADB_CMD[2] = L"mount -t debugfs debugfs /sys/kernel/debug";
    ADB_CMD[3] = L"cd /sys/kernel/debug/kv-regmap";
}

CADBModule::CADBModule(const wchar_t* serial) : m_serial(serial ? serial : L"") {}

CADBModule::~CADBModule() {
    bool leave = true;
    if (ChannelEnded() || !m_alive) {
        m_alive = 0;
        leave = false;
    } else if (m_failed) {
        leave = false;
    }
    if (leave) {
        std::wstring reply;
        RunCmd(L"exit\n");
        if (GetRetString(reply) != KV_BB_SUCCESS) {
            LogMsg(L" Exit root failed, force to exit", false);
        } else if (m_channel.IsRunning()) {
            RunCmd(L"exit\n");
            m_channel.WaitForEnd(500);
            LogMsg(L" Exit ADB Shell", false);
        }
    }
    m_channel.Close();
    m_log.Close();
}

bool CADBModule::ChannelEnded() { return !m_channel.IsRunning(); }

int CADBModule::IsRunning() {
    if (ChannelEnded()) m_alive = 0;
    return m_alive ? 1 : 0;
}

bool CADBModule::FindSlaveDirectory(unsigned char address, std::wstring& directory) const {
    const auto it = m_slaveDirectories.find(address);
    if (it == m_slaveDirectories.end()) return false;
    directory = it->second;
    return true;
}

int CADBModule::CreateLogFile(const wchar_t* moduleName) {
    return m_log.Open(KVToNarrow(moduleName ? moduleName : L""), KVToNarrow(m_serial)) ? 1 : 0;
}

void CADBModule::LogMsg(const std::wstring& text, bool isError) { m_log.Message(KVToNarrow(text), isError); }

void CADBModule::LogResult(bool success, const std::string& errorText, const std::string& operation) {
    m_log.Result(success, errorText, operation);
}

bool CADBModule::HasPrompt(const std::wstring& reply) {
    const wchar_t prompts[] = {ROOT_PROMPT, USER_PROMPT, L'\0'};
    const size_t at = reply.find_last_of(prompts);
    return at != std::wstring::npos && at > 0;
}

void CADBModule::RunCmd(const std::wstring& command) {
    std::wstring line = command;
    if (line.find(L'\n') == std::wstring::npos) line += L'\n';
    std::this_thread::sleep_for(std::chrono::milliseconds(CMD_DELAY_TIME.load()));
    m_channel.Read();
    m_channel.Write(line);
}

int CADBModule::GetRetString(std::wstring& reply) {
    if (ChannelEnded() || !m_alive) {
        m_alive = 0;
        return KV_BB_DEVICE_NOT_RUNNING;
    }
    reply.clear();
    // A poll waits for output at most RETRY_DELAY_TIME and returns as soon
    // as some arrives, so a reply costs its round trip. Only polls that saw
    // nothing count against MAX_RETRY_COUNT: the echo of a long line may
    // come in pieces, and they must not use up the budget.
    unsigned idle = 0;
    while (idle < MAX_RETRY_COUNT) {
        const std::wstring piece = m_channel.Read();
        if (!piece.empty()) {
            reply += piece;
            if (HasPrompt(reply)) {
                m_timeout = 0;
                return KV_BB_SUCCESS;
            }
            continue;
        }
        switch (m_channel.WaitForOutput(RETRY_DELAY_TIME)) {
        case CProcessChannel::Wait::Output:
            break;
        case CProcessChannel::Wait::Timeout:
            ++idle;
            break;
        case CProcessChannel::Wait::Ended: {
            const std::wstring rest = m_channel.Read();
            reply += rest;
            if (HasPrompt(reply)) {
                m_timeout = 0;
                return KV_BB_SUCCESS;
            }
            if (rest.empty()) {
                m_alive = 0;
                return KV_BB_DEVICE_NOT_RUNNING;
            }
            break;
        }
        }
    }
    m_timeout = 1;
    return KV_BB_NO_RESPONSE;
}

int CADBModule::Exchange(const std::wstring& command, const std::string& operation, std::wstring& reply) {
    RunCmd(command);
    const int result = GetRetString(reply);
    if (result != KV_BB_SUCCESS) LogResult(false, ResultName(result), operation);
    return result;
}

int CADBModule::ClrOutput() {
    std::wstring seen;
    unsigned idle = 0;
    while (idle < MAX_RETRY_COUNT) {
        const std::wstring piece = m_channel.Read();
        if (!piece.empty()) {
            seen += piece;
            const size_t at = seen.find_last_of(ROOT_PROMPT);
            if (at != std::wstring::npos && at > 0) return 1;
            continue;
        }
        const CProcessChannel::Wait wait = m_channel.WaitForOutput(RETRY_DELAY_TIME);
        if (wait == CProcessChannel::Wait::Timeout) ++idle;
        if (wait == CProcessChannel::Wait::Ended && m_channel.Read().empty()) return 0;
    }
    return 0;
}

int CADBModule::RunADB() {
    // Without adb's escape character ("-e none") every typed text reaches
    // the device as it is: "~." at the start of a line would hang up.
    const std::vector<std::wstring> argv = {L"adb", L"-s", m_serial, L"shell", L"-e", L"none", L"-tt"};
    if (!m_channel.Start(argv)) return 0;
    std::wstring reply;
    if (GetRetString(reply) != KV_BB_SUCCESS) {
        LogMsg(L"adb -s " + m_serial + L" shell -e none -tt failed!", true);
        return 0;
    }
    LogMsg(L" Start ADB Shell", false);
    return 1;
}

int CADBModule::CheckADBStatus() {
    std::wstring reply;
    if (ADB_CHECK_FLAG[0]) {
        RunCmd(ADB_CMD[0]);
        if (GetRetString(reply) != KV_BB_SUCCESS) {
            LogMsg(L" Command \"su\" is not responding", true);
            return 0;
        }
        if (WithoutEcho(reply, ADB_CMD[0]).find(ROOT_PROMPT) == std::wstring::npos) {
            LogMsg(L" Switching to root failed", true);
            return 0;
        }
        LogMsg(L" Switch to root", false);
    }
    if (!ADB_CHECK_FLAG[1]) return 1;
    RunCmd(ADB_CMD[1]);
    if (GetRetString(reply) != KV_BB_SUCCESS) {
        LogMsg(L" Command \"mount\" is not responding", false);
        return 0;
    }
    if (WithoutEcho(reply, ADB_CMD[1]).find(L"/sys/kernel/debug") != std::wstring::npos) return 1;
    if (!ADB_CHECK_FLAG[2]) {
        LogMsg(L" Debugfs not found", true);
        return 0;
    }
    RunCmd(ADB_CMD[2]);
    if (GetRetString(reply) != KV_BB_SUCCESS) {
        LogMsg(L" Command \"mount\" is not responding", true);
        return 0;
    }
    LogMsg(L" Mount debugfs", false);
    return 1;
}

int CADBModule::ChangeDir() {
    if (!ADB_CHECK_FLAG[3]) return 1;
    std::wstring reply;
    RunCmd(ADB_CMD[3]);
    if (GetRetString(reply) != KV_BB_SUCCESS) {
        LogMsg(L" Command \"cd\" is not responding", true);
        return 0;
    }
    if (WithoutEcho(reply, ADB_CMD[3]).find(L"No such file") != std::wstring::npos) {
        LogMsg(L" Changing directory failed", true);
        return 0;
    }
    LogMsg(L" Change Directory", false);
    return 1;
}

}  // namespace droidpipe
