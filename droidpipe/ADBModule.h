#pragma once
// One root `adb shell` on an Android device, inside the kernel register-map
// driver's debug folder: started, switched to root, the debug file system
// checked (and mounted), then driven one command and one reply at a time.
// Each module of a board derives from it and has a shell of its own, with
// its own log file.
//
// A reply ends at the shell's prompt. Once the shell runs, and again once
// it is root, its prompt is set to a marker that no driver prints
// ("@droidpipe@$ ", "@droidpipe@# ") and a reply is complete when it ends
// in that marker, so a '#' or '$' in a folder name or an output is data.
// Only the reply of a command that starts a new shell (the first prompt,
// su) ends at the first '#' or '$' after its first character.

#include <atomic>
#include <chrono>
#include <map>
#include <string>

#include "droidpipe/ModuleLog.h"
#include "droidpipe/ShellChannel.h"

namespace droidpipe {

class CADBModule {
public:
    explicit CADBModule(const wchar_t* serial);
    // Leaves the shell (root shell first, then the adb shell) and closes the log.
    virtual ~CADBModule();
    CADBModule(const CADBModule&) = delete;
    CADBModule& operator=(const CADBModule&) = delete;

    // Opens the log named "I2C", "Extended" or "Regmap"; 1, or 0 when it cannot.
    int CreateLogFile(const wchar_t* moduleName);
    // Opens the device's shell on a pseudo-terminal through the adb server
    // (as `adb -s SERIAL shell -tt` would); 1 once its prompt came.
    int RunADB();
    // Root and the debug file system, as the ADB_CHECK_FLAG entries ask; 1 on success.
    int CheckADBStatus();
    // Into the driver's folder (ADB_CMD[3]); 1 on success.
    int ChangeDir();
    // Sends one command line ("\n" added when it has no line feed),
    // discarding output that waited unread; after the CMD_DELAY_TIME pause
    // where a reply may have ended early (see m_pauseAlways). 1 when sent; 0 when
    // the line holds a control character (a byte below 0x20 or 0x7F other
    // than its final line feed: the terminal's line editing would act on
    // it before any quoting) or the shell is gone.
    int RunCmd(const std::wstring& command);
    // Collects the reply to the last command up to its prompt: 0,
    // KV_BB_DEVICE_NOT_RUNNING (-2) or KV_BB_NO_RESPONSE (-14) once the
    // reply deadline (MAX_RETRY_COUNT x RETRY_DELAY_TIME ms) has passed,
    // however much output streams meanwhile.
    int GetRetString(std::wstring& reply);
    // RunCmd and GetRetString in one: 0 with the whole reply, or the failure
    // code after a failure entry in the log for `operation`
    // (KV_BB_BAD_PARAMETER for a line that cannot be typed).
    int Exchange(const std::wstring& command, const std::string& operation, std::wstring& reply);
    // Waits, within the reply deadline, for the prompt that ends the late
    // reply of a command that timed out; 1 when it came.
    int ClrOutput();
    // Why the module failed, as its log says it; empty while it has not.
    const std::wstring& Problem() const { return m_problem; }
    // The set-up failed because the device said no (no root, no debug file
    // system, no driver folder), not because it did not answer or went away.
    bool Refused() const { return m_refused; }
    // 1 while the shell runs.
    int IsRunning();
    // Ends the shell at once, without typing exit: adbd hangs its terminal
    // up, which ends the shells on it. For a shell that only had to show it
    // can be set up (the device list's probe).
    void HangUp();
    // The failed flag.
    int IsADBError() const { return m_failed; }
    void SetADBError() { m_failed = 1; }
    // The timeout flag: the last reply did not complete within the retry budget.
    int IsTimeout() const { return m_timeout; }
    // Every wait of the module (the shell's start, each reply) ends by this
    // time at the latest, whatever its own budget: for a probe that must
    // not outlast its deadline. None by default.
    void SetDeadline(std::chrono::steady_clock::time_point deadline);

    void LogMsg(const std::wstring& text, bool isError);
    // The line of a call that ended in an exception (the board frame's
    // entry guard words it): an error entry of the module's log, or
    // standard error while no log is open.
    void LogEntryFailure(const std::string& line) noexcept;
    // A result entry of an operation (see CModuleLog::Result).
    void LogResult(bool success, const std::string& errorText, const std::string& operation);
    static std::string GetTimeLog() { return CModuleLog::TimeStamp(); }
    const std::string& LogPath() const { return m_log.Path(); }

    const std::wstring& Serial() const { return m_serial; }
    // The debug folder of each slave device, by 8-bit address.
    void SetSlaveDirectory(unsigned char address, const std::wstring& directory) { m_slaveDirectories[address] = directory; }
    bool FindSlaveDirectory(unsigned char address, std::wstring& directory) const;
    const std::map<unsigned char, std::wstring>& SlaveDirectories() const { return m_slaveDirectories; }

    // Settings shared by every module of the process; written while no
    // module runs (when a board is created), read without locking.
    static std::atomic<int> IS_LOG;
    static std::atomic<unsigned> RETRY_DELAY_TIME;
    static std::atomic<unsigned> MAX_RETRY_COUNT;
    static std::atomic<unsigned> CMD_DELAY_TIME;
    // How long an I2C transfer waits for the device's lock held by another
    // process before it gives KV_BB_BUS_BUSY, ms.
    static std::atomic<unsigned> LOCK_WAIT_TIME;
    static std::atomic<int> ADB_CHECK_FLAG[4];
    static std::wstring ADB_CMD[4];
    static const wchar_t USER_PROMPT = L'$';
    static const wchar_t ROOT_PROMPT = L'#';
    // The prompts the shell is given once it runs and once it is root.
    static constexpr const wchar_t* USER_MARKER = L"@droidpipe@$ ";
    static constexpr const wchar_t* ROOT_MARKER = L"@droidpipe@# ";
    // A text that may be typed into the terminal: no control character.
    static bool IsTypable(const std::wstring& text);
    // Puts every setting back to its built-in default.
    static void RestoreDefaults();

protected:
    // Whether the reply holds a prompt: its last '#' or '$' after the first character.
    static bool HasPrompt(const std::wstring& reply);
    // Whether the reply is complete: it ends in the marker, or before one is set, it holds a prompt.
    bool Complete(const std::wstring& reply) const;
    // Gives the shell the prompt `marker`; false when its reply did not end in it.
    bool SetMarker(const wchar_t* marker);
    // Logs the reason (as an error, unless told) and keeps it as the module's problem.
    void Fail(const std::wstring& reason, bool isError = true);
    // Fails a step that got no reply (`result`): the device went away when
    // its shell ended, else `notResponding`.
    void FailNoReply(int result, const std::wstring& notResponding, bool isError = true);
    // RunCmd and GetRetString: 0, or why no reply came.
    int Step(const std::wstring& command, std::wstring& reply);
    bool ChannelEnded();
    unsigned ReplyBudgetMs() const;
    // budgetMs, or what is left until the deadline when that is less.
    unsigned LeftMs(unsigned budgetMs) const;

    CShellChannel m_channel;
    std::atomic<int> m_alive{1};
    std::atomic<int> m_timeout{0};
    std::atomic<int> m_failed{0};
    std::wstring m_serial;
    std::map<unsigned char, std::wstring> m_slaveDirectories;
    CModuleLog m_log;
    std::wstring m_prompt;       // the marker a reply ends in; empty: the first '#' or '$' ends it
    std::wstring m_userPrompt;   // the marker of the shell su was typed into, when it has one
    bool m_root = false;         // su has started a root shell
    bool m_refused = false;      // a set-up step was refused (Refused())
    // The CMD_DELAY_TIME pause, before every command of a shell that keeps
    // its own prompt: a reply there may end early, at a '#' or '$' of its
    // output, with the command still running. Every other command follows
    // a reply that ended in our marker, or su's, which ends at the prompt
    // of the shell that reads next: the terminal keeps what is typed.
    bool m_pauseAlways = false;
    std::wstring m_problem;
    std::chrono::steady_clock::time_point m_deadline{};
};

}  // namespace droidpipe
