/*
 * Uses one interactive adb shell as a request and reply channel: a line is typed, then output is
 * collected until the shell's prompt shows that the command is done. Set-up runs RunADB,
 * CheckADBStatus and ChangeDir in that order, and replaces the prompt with a known marker where
 * the shell allows it. The methods share the expected prompt, the alive flag and the timeout flag.
 * After a timeout, ClrOutput has to drain the late reply before the next command is typed.
 */
#include "droidpipe/ADBModule.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "droidpipe/DeviceLock.h"
#include "droidpipe/ReplyText.h"
#include "droidpipe/ResultText.h"
#include "shared/KVResult.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

// These settings are static and so shared by all modules of the process. They are atomic and
// loaded at each use, so a change takes effect from the next command or reply.
std::atomic<int> CADBModule::IS_LOG{1};
std::atomic<unsigned> CADBModule::RETRY_DELAY_TIME{1};
std::atomic<unsigned> CADBModule::MAX_RETRY_COUNT{500};
std::atomic<unsigned> CADBModule::CMD_DELAY_TIME{1};
std::atomic<unsigned> CADBModule::LOCK_WAIT_TIME{CDeviceLock::WAIT_MS};
std::atomic<int> CADBModule::ADB_CHECK_FLAG[4] = {1, 1, 1, 1};
// Entry i belongs to ADB_CHECK_FLAG[i]: become root, list the mounts, mount debugfs, enter the
// driver's folder. Entry 2 is used only when the listing of entry 1 shows no debugfs.
std::wstring CADBModule::ADB_CMD[4] = {L"su", L"mount", L"mount -t debugfs debugfs /sys/kernel/debug",
                                       L"cd /sys/kernel/debug/kv-regmap"};

// Repeats the initial values above, so a changed default has to be changed in both places.
void CADBModule::RestoreDefaults() {
    IS_LOG = 1;
    RETRY_DELAY_TIME = 1;
    MAX_RETRY_COUNT = 500;
    CMD_DELAY_TIME = 1;
    LOCK_WAIT_TIME = CDeviceLock::WAIT_MS;
    for (auto& flag : ADB_CHECK_FLAG) flag = 1;
    ADB_CMD[0] = L"su";
    ADB_CMD[1] = L"mount";
    ADB_CMD[2] = L"mount -t debugfs debugfs /sys/kernel/debug";
    ADB_CMD[3] = L"cd /sys/kernel/debug/kv-regmap";
}

CADBModule::CADBModule(const wchar_t* serial) : m_serial(serial ? serial : L"") {}

// Types `exit` only into a shell that is alive in a module that has not failed; otherwise the
// channel is simply closed, without waiting for a reply that may not come.
CADBModule::~CADBModule() {
    bool leave = true;
    if (ChannelEnded() || !m_alive) {
        m_alive = 0;
        leave = false;
    } else if (m_failed) {
        leave = false;
    }
    if (leave) {
        // The root shell goes first: its reply is the prompt of the shell su was typed into.
        if (m_root) m_prompt = m_userPrompt;
        std::wstring reply;
        RunCmd(L"exit\n");
        if (GetRetString(reply) != KV_BB_SUCCESS) {
            LogMsg(L" Exit root failed, force to exit", false);
        } else if (m_channel.IsRunning()) {
            // With su, the first `exit` left the root shell and this one ends the shell that adb
            // started. The bounded wait lets it end by itself before Close.
            RunCmd(L"exit\n");
            m_channel.WaitForEnd(500);
            LogMsg(L" Exit ADB Shell", false);
        }
    }
    m_channel.Close();
    m_log.Close();
}

bool CADBModule::ChannelEnded() { return !m_channel.IsRunning(); }

// Clearing the flag along with the channel makes later calls report KV_BB_DEVICE_NOT_RUNNING.
void CADBModule::HangUp() {
    m_channel.Close();
    m_alive = 0;
}

int CADBModule::IsRunning() {
    if (ChannelEnded()) m_alive = 0;
    return m_alive ? 1 : 0;
}

// When the address is unknown, `directory` is left untouched.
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

// An exception leaving a noexcept function would end the process, so a failure while building or
// writing the line is swallowed. Without an open log the line goes to stderr.
void CADBModule::LogEntryFailure(const std::string& line) noexcept {
    try {
        if (m_log.IsOpen())
            m_log.Message(" " + line, true);
        else
            std::fprintf(stderr, "Droidpipe: %s\n", line.c_str());
    } catch (...) {
    }
}

void CADBModule::LogResult(bool success, const std::string& errorText, const std::string& operation) {
    m_log.Result(success, errorText, operation);
}

// Each reason is logged, but only the first is kept as the problem, since later ones tend to
// follow from it. Leading blanks are log layout and are dropped: " Debugfs not found" is kept as
// "Debugfs not found".
void CADBModule::Fail(const std::wstring& reason, bool isError) {
    LogMsg(reason, isError);
    const size_t text = reason.find_first_not_of(L' ');
    if (m_problem.empty()) m_problem = text == std::wstring::npos ? reason : reason.substr(text);
}

void CADBModule::FailNoReply(int result, const std::wstring& notResponding, bool isError) {
    // A shell that ended: the device was unplugged, rebooted or adb lost it.
    if (result == KV_BB_DEVICE_NOT_RUNNING) Fail(L" The device went away (its shell ended)");
    else Fail(notResponding, isError);
}

// A refused line and a failed write both come out as KV_BB_DEVICE_NOT_RUNNING here; Exchange tells
// them apart and logs them.
int CADBModule::Step(const std::wstring& command, std::wstring& reply) {
    return RunCmd(command) ? GetRetString(reply) : KV_BB_DEVICE_NOT_RUNNING;
}

void CADBModule::SetDeadline(std::chrono::steady_clock::time_point deadline) { m_deadline = deadline; }

// A default time point means that no deadline is set. With a budget of 500 and 120 ms left the
// result is 120; once the deadline has passed it is 0. Negative values are gone before the
// unsigned comparison.
unsigned CADBModule::LeftMs(unsigned budgetMs) const {
    if (m_deadline == std::chrono::steady_clock::time_point{}) return budgetMs;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<unsigned long long>(left) < budgetMs ? static_cast<unsigned>(left) : budgetMs;
}

// Used while the exact prompt is unknown. The last prompt character must have text before it, so a
// reply that holds nothing else does not count.
bool CADBModule::HasPrompt(const std::wstring& reply) {
    const wchar_t prompts[] = {ROOT_PROMPT, USER_PROMPT, L'\0'};
    const size_t at = reply.find_last_of(prompts);
    return at != std::wstring::npos && at > 0;
}

// With a known prompt, the reply must end in exactly that text, so prompt characters inside a
// command's output do not cut the reply short.
bool CADBModule::Complete(const std::wstring& reply) const {
    if (m_prompt.empty()) return HasPrompt(reply);
    return reply.size() >= m_prompt.size() && reply.compare(reply.size() - m_prompt.size(), m_prompt.size(), m_prompt) == 0;
}

// The terminal would act on control characters instead of passing them on as text. A newline is
// accepted only as the last character: `ls\n` passes, while `ls\nid` would be two commands and is
// refused, as is a tab.
bool CADBModule::IsTypable(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n' && i + 1 == text.size()) continue;
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

unsigned CADBModule::ReplyBudgetMs() const {
    // The budget of MAX_RETRY_COUNT polls of RETRY_DELAY_TIME each, as time.
    const unsigned long long delay = RETRY_DELAY_TIME.load() > 0 ? RETRY_DELAY_TIME.load() : 1;
    // The product is formed in 64 bits so that it cannot wrap before the cap. The defaults give 1
    // * 500 = 500 ms, and a delay of 0 counts as 1.
    const unsigned long long budget = delay * MAX_RETRY_COUNT.load();
    return LeftMs(budget > 0x7fffffffull ? 0x7fffffffu : static_cast<unsigned>(budget));
}

namespace {

// A command that already holds a newline is left alone; if that newline is not at the end,
// IsTypable refuses the line afterwards.
std::wstring Line(const std::wstring& command) {
    return command.find(L'\n') == std::wstring::npos ? command + L'\n' : command;
}

}  // namespace

// A result of 1 means that the line was typed, not that the command worked; the reply has to be
// fetched with GetRetString.
int CADBModule::RunCmd(const std::wstring& command) {
    const std::wstring line = Line(command);
    if (!IsTypable(line)) return 0;
    if (m_pauseAlways) std::this_thread::sleep_for(std::chrono::milliseconds(CMD_DELAY_TIME.load()));
    // Throws away output left over from before, which would otherwise be taken for the start of
    // this command's reply.
    m_channel.Read();
    return m_channel.Write(line) ? 1 : 0;
}

int CADBModule::GetRetString(std::wstring& reply) {
    if (ChannelEnded() || !m_alive) {
        m_alive = 0;
        return KV_BB_DEVICE_NOT_RUNNING;
    }
    reply.clear();
    // A deadline, however much output streams: a command that keeps
    // printing without ever prompting again still ends in -14.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyBudgetMs());
    for (;;) {
        // Reading comes before the deadline check, so a reply that is already waiting is accepted
        // even with a budget of 0.
        const std::wstring piece = m_channel.Read();
        if (!piece.empty()) {
            reply += piece;
            if (Complete(reply)) {
                m_timeout = 0;
                return KV_BB_SUCCESS;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        if (!piece.empty()) continue;
        if (m_channel.WaitForOutput(static_cast<unsigned>(left)) != CShellChannel::Wait::Ended) continue;
        // An ended shell may have left output behind. It is read until nothing more comes, and
        // only then is the shell declared dead.
        const std::wstring rest = m_channel.Read();
        reply += rest;
        if (Complete(reply)) {
            m_timeout = 0;
            return KV_BB_SUCCESS;
        }
        if (rest.empty()) {
            m_alive = 0;
            return KV_BB_DEVICE_NOT_RUNNING;
        }
    }
    // Records that a reply is still outstanding, which tells callers to run ClrOutput before
    // typing again.
    m_timeout = 1;
    return KV_BB_NO_RESPONSE;
}

// Control characters are ruled out first, so a 0 from RunCmd can only mean that writing to the
// shell failed, and the module is marked dead.
int CADBModule::Exchange(const std::wstring& command, const std::string& operation, std::wstring& reply) {
    if (!IsTypable(Line(command))) {
        LogResult(false, ResultName(KV_BB_BAD_PARAMETER) + ": the command holds a control character", operation);
        return KV_BB_BAD_PARAMETER;
    }
    if (!RunCmd(command)) {
        m_alive = 0;
        LogResult(false, ResultName(KV_BB_DEVICE_NOT_RUNNING), operation);
        return KV_BB_DEVICE_NOT_RUNNING;
    }
    const int result = GetRetString(reply);
    if (result != KV_BB_SUCCESS) LogResult(false, ResultName(result), operation);
    return result;
}

// Collects and discards output until the prompt of the late command appears. It returns 1 with the
// timeout flag cleared, or 0 with the flag still set when the prompt does not come or the shell
// has ended.
int CADBModule::ClrOutput() {
    std::wstring seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyBudgetMs());
    for (;;) {
        const std::wstring piece = m_channel.Read();
        if (!piece.empty()) {
            seen += piece;
            const size_t at = seen.find_last_of(ROOT_PROMPT);
            if (m_prompt.empty() ? at != std::wstring::npos && at > 0 : Complete(seen)) {
                m_timeout = 0;
                return 1;
            }
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return 0;
        if (m_channel.WaitForOutput(static_cast<unsigned>(left)) == CShellChannel::Wait::Ended && m_channel.Read().empty())
            return 0;
    }
}

// The shell joins adjacent quoted pieces: for a marker ABCD the line is `PS1='AB''CD'`, the prompt
// becomes ABCD, and the echo shows only AB''CD. The marker needs at least two characters, or the
// subtraction wraps.
bool CADBModule::SetMarker(const wchar_t* marker) {
    // The echo of the line holds the marker cut in two, never whole.
    const std::wstring text = marker;
    const std::wstring command = L"PS1='" + text.substr(0, text.size() - 2) + L"''" + text.substr(text.size() - 2) + L"'";
    const std::wstring previous = m_prompt;
    // Set before typing, because the reply to this very command already ends in the new prompt. On
    // failure the previous prompt is put back.
    m_prompt = marker;
    std::wstring reply;
    if (RunCmd(command) && GetRetString(reply) == KV_BB_SUCCESS) return true;
    m_prompt = previous;
    return false;
}

int CADBModule::RunADB() {
    if (!m_channel.Start(m_serial, L"", LeftMs(CShellChannel::HANDSHAKE_MS))) {
        Fail(L"adb -s " + m_serial + L" shell failed! (" + KVToWide(m_channel.Error()) + L")");
        return 0;
    }
    std::wstring reply;
    // The shell's first prompt is not known yet, so it is awaited by its prompt character, as a
    // reply to no command.
    m_prompt.clear();
    if (const int result = GetRetString(reply); result != KV_BB_SUCCESS) {
        FailNoReply(result, L"adb -s " + m_serial + L" shell failed!");
        return 0;
    }
    // With su ahead, su's reply is the only one of this shell (and leaving
    // root, the last): they end at its own prompt. Without su, every reply
    // is this shell's, and ends at the marker. A shell that keeps its own
    // prompt is read by the prompt's last character.
    if (!ADB_CHECK_FLAG[0] && !SetMarker(USER_MARKER)) {
        // A shell that is still running merely did not take the marker. Work goes on with prompt
        // characters, and RunCmd then pauses before each line.
        if (!IsRunning()) {
            Fail(L"adb -s " + m_serial + L" shell failed!");
            return 0;
        }
        m_pauseAlways = true;
        LogMsg(L" The shell keeps its own prompt", false);
    }
    LogMsg(L" Start ADB Shell", false);
    return 1;
}

int CADBModule::CheckADBStatus() {
    std::wstring reply;
    if (ADB_CHECK_FLAG[0]) {
        // su starts a new shell, with its own prompt.
        m_userPrompt = m_prompt;
        m_prompt.clear();
        if (const int result = Step(ADB_CMD[0], reply); result != KV_BB_SUCCESS) {
            FailNoReply(result, L" Command \"su\" is not responding");
            return 0;
        }
        const std::wstring output = WithoutEcho(reply, ADB_CMD[0]);
        // A refused su drops back to the user's prompt, and its message might itself contain the
        // root prompt character. The ending is therefore compared as well, where the user's prompt
        // is known.
        const bool userPromptAgain = !m_userPrompt.empty() && output.size() >= m_userPrompt.size() &&
                                     output.compare(output.size() - m_userPrompt.size(), m_userPrompt.size(), m_userPrompt) == 0;
        if (userPromptAgain || output.find(ROOT_PROMPT) == std::wstring::npos) {
            m_prompt = m_userPrompt;
            // Set where the device did answer but the answer was a refusal, unlike the failures by
            // timeout or by a lost shell.
            m_refused = true;
            Fail(L" Switching to root failed");
            return 0;
        }
        // Set before the marker is tried, because the root shell exists whether or not it takes
        // the new prompt, and the destructor has to know about it.
        m_root = true;
        if (!SetMarker(ROOT_MARKER)) {
            if (!IsRunning()) {
                Fail(L" Command \"su\" is not responding");
                return 0;
            }
            m_pauseAlways = true;
            LogMsg(L" The root shell keeps its own prompt", false);
        }
        LogMsg(L" Switch to root", false);
    }
    if (!ADB_CHECK_FLAG[1]) return 1;
    if (const int result = Step(ADB_CMD[1], reply); result != KV_BB_SUCCESS) {
        FailNoReply(result, L" Command \"mount\" is not responding", false);
        return 0;
    }
    // The echo is removed first, so a configured command that names this path is not mistaken for
    // an existing mount.
    if (WithoutEcho(reply, ADB_CMD[1]).find(L"/sys/kernel/debug") != std::wstring::npos) return 1;
    if (!ADB_CHECK_FLAG[2]) {
        m_refused = true;
        Fail(L" Debugfs not found");
        return 0;
    }
    // Only the return of the prompt is checked here; the text that the command prints is not
    // examined.
    if (const int result = Step(ADB_CMD[2], reply); result != KV_BB_SUCCESS) {
        FailNoReply(result, L" Command \"mount\" is not responding");
        return 0;
    }
    LogMsg(L" Mount debugfs", false);
    return 1;
}

// The folder stays current for the whole life of this shell, which is what makes relative paths in
// later commands work. With the flag off, the shell stays where it is and the step counts as done.
int CADBModule::ChangeDir() {
    if (!ADB_CHECK_FLAG[3]) return 1;
    std::wstring reply;
    if (const int result = Step(ADB_CMD[3], reply); result != KV_BB_SUCCESS) {
        FailNoReply(result, L" Command \"cd\" is not responding");
        return 0;
    }
    if (WithoutEcho(reply, ADB_CMD[3]).find(L"No such file") != std::wstring::npos) {
        m_refused = true;
        Fail(L" Changing directory failed");
        return 0;
    }
    LogMsg(L" Change Directory", false);
    return 1;
}

}  // namespace droidpipe
