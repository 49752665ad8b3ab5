#pragma once
// One root `adb shell` on an Android device, inside the kernel register-map
// driver's debug folder: started, switched to root, the debug file system
// checked (and mounted), then driven one command and one reply at a time.
// Each module of a board derives from it and has a shell of its own, with
// its own log file.

#include <atomic>
#include <map>
#include <string>

#include "droidpipe/ModuleLog.h"
#include "droidpipe/ProcessChannel.h"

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
    // Starts `adb -s SERIAL shell -e none -tt`; 1 once its prompt came.
    int RunADB();
    // Root and the debug file system, as the ADB_CHECK_FLAG entries ask; 1 on success.
    int CheckADBStatus();
    // Into the driver's folder (ADB_CMD[3]); 1 on success.
    int ChangeDir();
    // Sends one command line ("\n" added when it has no line feed) after
    // the CMD_DELAY_TIME pause, discarding output that waited unread.
    void RunCmd(const std::wstring& command);
    // Collects the reply to the last command up to its prompt: 0,
    // KV_BB_DEVICE_NOT_RUNNING (-2) or KV_BB_NO_RESPONSE (-14).
    int GetRetString(std::wstring& reply);
    // RunCmd and GetRetString in one: 0 with the whole reply, or the failure
    // code after a failure entry in the log for `operation`.
    int Exchange(const std::wstring& command, const std::string& operation, std::wstring& reply);
    // Waits for a root prompt, letting the late reply of a command that
    // timed out drain; 1 when one came.
    int ClrOutput();
    // 1 while the shell runs.
    int IsRunning();
    // The failed flag.
    int IsADBError() const { return m_failed; }
    void SetADBError() { m_failed = 1; }
    // The timeout flag: the last reply did not complete within the retry budget.
    int IsTimeout() const { return m_timeout; }

    void LogMsg(const std::wstring& text, bool isError);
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
    static std::atomic<int> ADB_CHECK_FLAG[4];
    static std::wstring ADB_CMD[4];
    static const wchar_t USER_PROMPT = L'$';
    static const wchar_t ROOT_PROMPT = L'#';
    // Puts every setting back to its built-in default.
    static void RestoreDefaults();

protected:
    // Whether the reply holds a prompt: its last '#' or '$' after the first character.
    static bool HasPrompt(const std::wstring& reply);
    bool ChannelEnded();

    CProcessChannel m_channel;
    std::atomic<int> m_alive{1};
    std::atomic<int> m_timeout{0};
    std::atomic<int> m_failed{0};
    std::wstring m_serial;
    std::map<unsigned char, std::wstring> m_slaveDirectories;
    CModuleLog m_log;
};

}  // namespace droidpipe
