#pragma once
// Control of the Android device beyond register access: a shell command
// and its output, file transfers to and from the device (each its own adb
// process), a copy on the device and a writable system partition. It has
// its own root shell, which stays in the shell's start folder.

#include <string>

#include "droidpipe/ADBModule.h"
#include "boardframe/AdbCtrlModuleFrame.h"

namespace droidpipe {

class CADBExtModule : public CKVAdbCtrlModuleFrame, public CADBModule {
public:
    // Opens the log "Extended" (when IS_LOG is set), starts the shell and
    // switches to root; the first step that fails leaves the module failed.
    explicit CADBExtModule(const wchar_t* serial);
    ~CADBExtModule() override;

protected:
    // Runs the command in the root shell; its output (each line ending in
    // "\r\n") becomes the command result. The command's own success is not
    // judged: a failing command still returns 0 with its message as result.
    int OnRunAdbCmd(const wchar_t* command) override;
    // `adb -s SERIAL push -- LOCAL REMOTE`, waited for without limit.
    int OnAdbPush(const wchar_t* localPath, const wchar_t* remotePath) override;
    // `adb -s SERIAL pull -- REMOTE LOCAL`, waited for without limit.
    int OnAdbPull(const wchar_t* remotePath, const wchar_t* localPath) override;
    // `dd if=SOURCE of=DESTINATION` in the shell, both paths quoted for it.
    int OnAdbCopy(const wchar_t* source, const wchar_t* destination) override;
    // `mount -o rw,remount /system`.
    int OnAdbRemount() override;
    void OnEntryFailed(const std::string& line) noexcept override { LogEntryFailure(line); }

private:
    int Transfer(const wchar_t* verb, const wchar_t* first, const wchar_t* second, const std::string& operation);
    void SetResult(const std::wstring& text);
};

}  // namespace droidpipe
