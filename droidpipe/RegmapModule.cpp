/*
 * Drives the register-map driver by typing "cat" and "echo" commands into a device shell. The
 * constructor fills two tables of mode names and numbers from "support_mode"; setting a mode looks
 * the name up there and writes its number into the slave's file. Scanning reads such a file back
 * into a member, which the getters without an index return, so they give null until a scan has
 * succeeded.
 */
#include "droidpipe/RegmapModule.h"

#include <cstdio>

#include "droidpipe/ReplyText.h"
#include "droidpipe/ShellQuote.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

const wchar_t* const CACHE_ON = L"CACHE_WR_THROUGH";
const wchar_t* const CACHE_OFF = L"CACHE_DISABLE";

// Folder and file are joined before quoting, so the shell receives the path as one word.
std::wstring DevicePath(const std::wstring& directory, const wchar_t* file) {
    return QuoteForDeviceShell(directory + L"/" + file);
}

// The format must take exactly one unsigned value: slave 0x5A through "0x%04X" reads "0x005A".
// Text beyond 95 characters is cut.
std::string SlaveText(const char* format, unsigned char slave) {
    char text[96];
    snprintf(text, sizeof text, format, static_cast<unsigned>(slave));
    return text;
}

const std::pair<std::wstring, int>* FindMode(const CRegmapModule::ModeTable& modes, const wchar_t* name) {
    // Comparing a string with a null pointer is undefined, so null is turned away first. The match
    // is exact, case included.
    if (!name) return nullptr;
    for (const auto& mode : modes)
        if (mode.first == name) return &mode;
    return nullptr;
}

// One entry line of "support_mode": its first character is the mode's
// number, its name starts at `marker` (the whole line without it).
void AddMode(CRegmapModule::ModeTable& modes, const std::wstring& line, const wchar_t* marker) {
    // Lines without a leading digit are passed over. With the marker "CACHE", a line "1.
    // CACHE_DISABLE" gives the name "CACHE_DISABLE" and the number 1.
    if (line.empty() || line[0] < L'0' || line[0] > L'9') return;
    const size_t at = line.find(marker);
    const std::wstring name = at == std::wstring::npos ? line : line.substr(at);
    const int number = line[0] - L'0';
    // A name listed twice keeps its first position and takes the later number, so names stay
    // unique within a table.
    for (auto& mode : modes) {
        if (mode.first == name) {
            mode.second = number;
            return;
        }
    }
    modes.emplace_back(name, number);
}

}  // namespace

CRegmapModule::CRegmapModule(const wchar_t* serial) : CADBModule(serial) {
    if (IS_LOG) CreateLogFile(L"Regmap");
    // The order matters and the chain stops at the first failure: LearnModes lists the shell's
    // current folder, which ChangeDir has to set first.
    if (!RunADB() || !CheckADBStatus() || !ChangeDir() || !LearnModes()) SetADBError();
}

CRegmapModule::~CRegmapModule() = default;

bool CRegmapModule::LearnModes() {
    std::wstring reply;
    const std::wstring list = L"ls -1";
    if (!RunCmd(list) || GetRetString(reply) != KV_BB_SUCCESS) {
        LogResult(false, "ADB is not responding", "Scan Block/Cache Mode");
        return false;
    }
    // The first device stands for all; a name that cannot be typed is no device to ask.
    std::wstring first;
    for (const std::wstring& name : ListedNames(reply, list)) {
        if (IsTypable(name)) {
            first = name;
            break;
        }
    }
    // A listing without a usable device still counts as success, but both tables stay empty and
    // SetMode then answers KV_BB_BAD_PARAMETER for every name.
    if (first.empty()) return true;
    const std::wstring command = L"cat " + DevicePath(first, L"support_mode");
    if (!RunCmd(command) || GetRetString(reply) != KV_BB_SUCCESS) {
        LogResult(false, "ADB is not responding", "Cat Block/Cache Mode");
        return false;
    }
    // The prompt is no complete line: every line here is the driver's.
    enum { NONE, BLOCK, CACHE } section = NONE;
    // A heading switches the section and is not stored itself; lines before the first heading are
    // ignored.
    for (const std::wstring& line : CompleteLines(WithoutEcho(reply, command))) {
        if (line.find(L"BLOCK MODE") != std::wstring::npos) section = BLOCK;
        else if (line.find(L"CACHE MODE") != std::wstring::npos) section = CACHE;
        else if (section == BLOCK) AddMode(m_blockModes, line, L"IO");
        else if (section == CACHE) AddMode(m_cacheModes, line, L"CACHE");
    }
    return true;
}

// The mode is checked before the slave, so an unknown name on an absent slave returns
// KV_BB_BAD_PARAMETER and nothing is sent to the shell.
int CRegmapModule::SetMode(const ModeTable& modes, const wchar_t* file, const char* operation, unsigned char slave,
                           const wchar_t* mode) {
    char text[160];
    // A long mode name is cut to fit the buffer, which affects only this descriptive text, not the
    // command. The converted name is a temporary that lives until the call returns.
    snprintf(text, sizeof text, "%s => SlaveAddr: 0x%04X, Mode: %s", operation, static_cast<unsigned>(slave),
             KVToNarrow(mode ? mode : L"").c_str());
    const std::pair<std::wstring, int>* found = FindMode(modes, mode);
    if (!found) {
        LogResult(false, "KV_BB_BAD_PARAMETER", text);
        return KV_BB_BAD_PARAMETER;
    }
    std::wstring directory;
    if (!FindSlaveDirectory(slave, directory)) {
        LogResult(false, "KV_BB_SLAVE_DEVICE_NOT_FOUND", text);
        return KV_BB_SLAVE_DEVICE_NOT_FOUND;
    }
    std::wstring reply;
    // The blank between number and ">" is needed: in "echo 1> file" the shell would take the 1 as
    // a descriptor number and write an empty line instead of "1".
    const int result =
        Exchange(L"echo " + std::to_wstring(found->second) + L" > " + DevicePath(directory, file), text, reply);
    if (result != KV_BB_SUCCESS) return result;
    LogResult(true, "", text);
    return KV_BB_SUCCESS;
}

int CRegmapModule::OnSetBlockMode(unsigned char slave, const wchar_t* mode) {
    return SetMode(m_blockModes, L"block", "SetBlockMode", slave, mode);
}

int CRegmapModule::OnSetCacheMode(unsigned char slave, const wchar_t* mode) {
    return SetMode(m_cacheModes, L"cache_mode", "SetCacheMode", slave, mode);
}

int CRegmapModule::ScanMode(const wchar_t* file, const wchar_t* marker, const wchar_t* nameMarker,
                            const char* operation, unsigned char slave, std::wstring& current, bool& known) {
    // The operation becomes part of a format string here, so it must be a plain name without a
    // percent sign.
    const std::string text = SlaveText((std::string(operation) + " => SlaveAddr: 0x%04X").c_str(), slave);
    std::wstring directory;
    if (!FindSlaveDirectory(slave, directory)) {
        LogResult(false, "KV_BB_SLAVE_DEVICE_NOT_FOUND", text);
        return KV_BB_SLAVE_DEVICE_NOT_FOUND;
    }
    const std::wstring command = L"cat " + DevicePath(directory, file);
    std::wstring reply;
    const int result = Exchange(command, text, reply);
    if (result != KV_BB_SUCCESS) return result;
    const std::wstring output = WithoutEcho(reply, command);
    // For "Cache mode: CACHE_DISABLE" the marker "Cache" matches at 0 and the cut at the line end
    // keeps the whole text; "CACHE" then matches at 12, as the search is case-sensitive, and the
    // erase leaves "CACHE_DISABLE". Without the marker, the output's first line is taken.
    size_t start = output.find(marker);
    if (start == std::wstring::npos) start = 0;
    const size_t end = output.find(L"\r\n", start);
    current = output.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    const size_t name = nameMarker ? current.find(nameMarker) : std::wstring::npos;
    if (name != std::wstring::npos) current.erase(0, name);
    // The failing paths return earlier, so they leave the result of a previous scan in place.
    known = true;
    return KV_BB_SUCCESS;
}

int CRegmapModule::OnScanBlockMode(unsigned char slave) {
    return ScanMode(L"block", L"IO", nullptr, "GetBlockMode", slave, m_currentBlock, m_hasCurrentBlock);
}

int CRegmapModule::OnScanCacheMode(unsigned char slave) {
    // The file reads "Cache mode: CACHE_DISABLE"; the current mode is the
    // name as "support_mode" lists it, so that SetCacheMode takes it back.
    return ScanMode(L"cache_mode", L"Cache", L"CACHE", "GetCacheMode", slave, m_currentCache, m_hasCurrentCache);
}

// The pointer refers to the member's own text, so it holds only until the next block mode scan
// changes it.
const wchar_t* CRegmapModule::OnGetBlockMode() { return m_hasCurrentBlock ? m_currentBlock.c_str() : nullptr; }

const wchar_t* CRegmapModule::OnGetCacheMode() { return m_hasCurrentCache ? m_currentCache.c_str() : nullptr; }

const wchar_t* CRegmapModule::Listed(const ModeTable& modes, int index, std::wstring& listed) {
    if (index < 0 || static_cast<size_t>(index) >= modes.size()) return nullptr;
    // The name is copied into a member that belongs to this table, so a returned block name
    // survives a cache lookup but not the next indexed block lookup.
    listed = modes[static_cast<size_t>(index)].first;
    return listed.c_str();
}

const wchar_t* CRegmapModule::OnGetBlockMode(int index) {
    return Listed(m_blockModes, index, m_listedBlock);
}

const wchar_t* CRegmapModule::OnGetCacheMode(int index) {
    return Listed(m_cacheModes, index, m_listedCache);
}

int CRegmapModule::OnGetBlockModeCount() { return static_cast<int>(m_blockModes.size()); }

int CRegmapModule::OnGetCacheModeCount() { return static_cast<int>(m_cacheModes.size()); }

int CRegmapModule::OnForceEnableCache() {
    // Devices switched before a failure keep their new mode; nothing is rolled back.
    for (const auto& slave : SlaveDirectories()) {
        const int result = SetCacheMode(slave.first, CACHE_ON);
        if (result != KV_BB_SUCCESS) return result;
    }
    return KV_BB_SUCCESS;
}

int CRegmapModule::OnForceDisableCache() {
    for (const auto& slave : SlaveDirectories()) {
        const int result = SetCacheMode(slave.first, CACHE_OFF);
        if (result != KV_BB_SUCCESS) return result;
    }
    return KV_BB_SUCCESS;
}

// Unlike in ScanMode, the operation is already a complete format with the placeholder for the
// address.
int CRegmapModule::WriteIOLog(unsigned char slave, int value, const char* operation) {
    const std::string text = SlaveText(operation, slave);
    std::wstring directory;
    if (!FindSlaveDirectory(slave, directory)) {
        LogResult(false, "KV_BB_SLAVE_DEVICE_NOT_FOUND", text);
        return KV_BB_SLAVE_DEVICE_NOT_FOUND;
    }
    std::wstring reply;
    const int result = Exchange(L"echo " + std::to_wstring(value) + L" > " + DevicePath(directory, L"io_log"), text, reply);
    if (result != KV_BB_SUCCESS) return result;
    LogResult(true, "", text);
    return KV_BB_SUCCESS;
}

int CRegmapModule::OnEnableIOLog(unsigned char slave) { return WriteIOLog(slave, 1, " EnableIOLog => SlaveAddr: 0x%04X"); }

int CRegmapModule::OnDisableIOLog(unsigned char slave) { return WriteIOLog(slave, 0, "DisableIOLog => SlaveAddr: 0x%04X"); }

}  // namespace droidpipe
