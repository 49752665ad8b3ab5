#include "droidpipe/ADBExtModule.h"

#include <cstring>

#include "droidpipe/ProcessChannel.h"
#include "droidpipe/ReplyText.h"
#include "droidpipe/ResultText.h"
#include "droidpipe/ShellQuote.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

const char* const NO_SUCH_FILE = "No such file or directory";

std::string Narrow(const wchar_t* text) { return KVToNarrow(text ? text : L""); }

bool MissingFile(const std::wstring& output) {
    // Newer clients: "failed to stat remote object '…': No such file or
    // directory"; older ones: "remote object '…' does not exist".
    return output.find(L"No such file") != std::wstring::npos || output.find(L"does not exist") != std::wstring::npos;
}

// What went wrong as adb tells it: its "adb: error: …" line, else its last line.
std::string ErrorLine(const std::wstring& output) {
    const std::vector<std::wstring> lines = OutputLines(output);
    for (const std::wstring& line : lines)
        if (line.find(L"error:") != std::wstring::npos) return KVToNarrow(line);
    return lines.empty() ? std::string("adb failed") : KVToNarrow(lines.back());
}

}  // namespace

CADBExtModule::CADBExtModule(const wchar_t* serial) : CADBModule(serial) {
    if (IS_LOG) CreateLogFile(L"Extended");
    if (!RunADB() || !CheckADBStatus()) SetADBError();
}

CADBExtModule::~CADBExtModule() = default;

void CADBExtModule::SetResult(const std::wstring& text) {
    wchar_t* copy = new wchar_t[text.size() + 1];
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    delete[] m_pResult;
    m_pResult = copy;
}

int CADBExtModule::OnRunAdbCmd(const wchar_t* command) {
    const std::string operation = " ADBCmd => Command: " + Narrow(command);
    if (!command) {
        LogResult(false, ResultName(KV_BB_BAD_PARAMETER), operation);
        return KV_BB_BAD_PARAMETER;
    }
    std::wstring reply;
    const int result = Exchange(command, operation, reply);
    if (result != KV_BB_SUCCESS) return result;
    // The first line is the echo of the command, the text after the last
    // line break the new prompt.
    const size_t echo = reply.find(L"\r\n");
    std::wstring output = echo == std::wstring::npos ? std::wstring() : reply.substr(echo + 2);
    const size_t prompt = output.rfind(L"\r\n");
    output.resize(prompt == std::wstring::npos ? 0 : prompt + 2);
    SetResult(output);
    LogResult(true, "", operation);
    return KV_BB_SUCCESS;
}

int CADBExtModule::Transfer(const wchar_t* verb, const wchar_t* first, const wchar_t* second,
                            const std::string& operation) {
    if (!first || !second) {
        LogResult(false, ResultName(KV_BB_BAD_PARAMETER), operation);
        return KV_BB_BAD_PARAMETER;
    }
    // Each path is one argument, and "--" keeps a path that starts with '-' from being read as an option.
    CProcessChannel transfer;
    if (!transfer.Start({L"adb", L"-s", Serial(), verb, L"--", first, second})) {
        LogResult(false, "adb cannot be started", operation);
        return KV_BB_BAD_PARAMETER;
    }
    // A transfer takes as long as the file needs; its output is read on the
    // way so that a chatty adb never fills the pipe.
    std::wstring output;
    while (transfer.WaitForOutput(1000) != CProcessChannel::Wait::Ended) output += transfer.Read();
    transfer.WaitForEnd(1000);
    output += transfer.Read();
    const int status = transfer.ExitStatus();
    transfer.Close();
    if (MissingFile(output)) {
        LogResult(false, NO_SUCH_FILE, operation);
        return KV_BB_BAD_PARAMETER;
    }
    if (status != 0) {
        LogResult(false, ErrorLine(output), operation);
        return KV_BB_BAD_PARAMETER;
    }
    LogResult(true, "", operation);
    return KV_BB_SUCCESS;
}

int CADBExtModule::OnAdbPush(const wchar_t* localPath, const wchar_t* remotePath) {
    return Transfer(L"push", localPath, remotePath, "ADBPush => Local: " + Narrow(localPath) + ", Remote: " + Narrow(remotePath));
}

int CADBExtModule::OnAdbPull(const wchar_t* remotePath, const wchar_t* localPath) {
    return Transfer(L"pull", remotePath, localPath, "ADBPull => Remote: " + Narrow(remotePath) + ", Local: " + Narrow(localPath));
}

int CADBExtModule::OnAdbCopy(const wchar_t* source, const wchar_t* destination) {
    const std::string operation = "ADBCopy => Source: " + Narrow(source) + ", Destination: " + Narrow(destination);
    if (!source || !destination) {
        LogResult(false, ResultName(KV_BB_BAD_PARAMETER), operation);
        return KV_BB_BAD_PARAMETER;
    }
    const std::wstring command =
        L"dd if=" + QuoteForDeviceShell(source) + L" of=" + QuoteForDeviceShell(destination);
    std::wstring reply;
    const int result = Exchange(command, operation, reply);
    if (result != KV_BB_SUCCESS) return result;
    const std::wstring output = WithoutEcho(reply, command);
    if (output.find(L"No such file") != std::wstring::npos) {
        LogResult(false, NO_SUCH_FILE, operation);
        return KV_BB_BAD_PARAMETER;
    }
    if (output.find(L"cannot open for write") != std::wstring::npos) {
        LogResult(false, "Destination cannot be opened for write", operation);
        return KV_BB_BAD_PARAMETER;
    }
    LogResult(true, "", operation);
    return KV_BB_SUCCESS;
}

int CADBExtModule::OnAdbRemount() {
    std::wstring reply;
    const int result = Exchange(L"mount -o rw,remount /system", "ADBRemount", reply);
    if (result != KV_BB_SUCCESS) return result;
    LogResult(true, "", "ADBRemount");
    return KV_BB_SUCCESS;
}

}  // namespace droidpipe
