/*
 * Turns the settings file into values along two separate paths. One copies section MAIN into
 * CADBModule's static members, so a read changes what all modules of the process see from then on.
 * The other returns a fresh SListingSettings and touches nothing shared; a key it refuses becomes
 * a text in the result while the default, or the earlier pin, stands. Both take the path as an
 * argument, which DroidpipeIniPath supplies.
 */
#include "droidpipe/DroidpipeSettings.h"

#include "droidpipe/ADBModule.h"
#include "droidpipe/DeviceLock.h"
#include "shared/common/IniFile.h"
#include "shared/common/ModulePath.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/SettingsLookup.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

// A delay or a count cannot be negative: such a value gives the default
// rather than a wait of some billion milliseconds.
unsigned Unsigned(CPrivateProfile& ini, const wchar_t* key, unsigned def) {
    // Zero passes as a real value: MaxRetryCount=-5 gives 500, MaxRetryCount=0 stays 0.
    const int value = ini.GetInt(key, static_cast<int>(def));
    return value < 0 ? def : static_cast<unsigned>(value);
}

}  // namespace

std::string DroidpipeIniPath() {
    // The address of a function inside the library leads to the library's own folder, not the host
    // program's; when no folder is found, the current one stands in.
    const std::string folder = KVModuleDirectoryOf(reinterpret_cast<const void*>(&DroidpipeIniPath));
    return KVFindSettingsFile("Droidpipe.ini", nullptr, folder.empty() ? std::string(".") : folder).path;
}

void ReadDroidpipeSettings(const std::string& iniPath) {
    CPrivateProfile ini;
    ini.SetFileName(KVToWide(iniPath).c_str(), 1);
    ini.SetSection(L"MAIN");
    struct SStep {
        const wchar_t* flagKey;
        const wchar_t* commandKey;
        const wchar_t* command;
    };
    // A row's position is its index in both ADB_CHECK_FLAG and ADB_CMD, so reordering the rows
    // changes which step each index means.
    const SStep steps[4] = {
        {L"RunSuCmd", L"SuCmd", L"su"},
        {L"ChkMount", L"ChkMntDebugCmd", L"mount"},
        {L"Mount", L"MountDebugCmd", L"mount -t debugfs debugfs /sys/kernel/debug"},
        {L"ChkDir", L"ChkDirCmd", L"cd /sys/kernel/debug/kv-regmap"},
    };
    for (int i = 0; i < 4; ++i) {
        CADBModule::ADB_CHECK_FLAG[i] = ini.GetInt(steps[i].flagKey, 1);
        CADBModule::ADB_CMD[i] = ini.GetString(steps[i].commandKey, steps[i].command);
    }
    CADBModule::CMD_DELAY_TIME = Unsigned(ini, L"CmdDelayTime", 1);
    CADBModule::MAX_RETRY_COUNT = Unsigned(ini, L"MaxRetryCount", 500);
    CADBModule::RETRY_DELAY_TIME = Unsigned(ini, L"RetryDelayTime", 1);
    CADBModule::IS_LOG = ini.GetInt(L"LogData", 1);
    CADBModule::LOCK_WAIT_TIME = Unsigned(ini, L"LockWaitTime", CDeviceLock::WAIT_MS);
}

namespace {

constexpr int MAX_PROBE_TIMEOUT_MS = 60000;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "Board12" gives 12; -1 for any other name or a number past the last pin.
int PinNumber(const std::string& key) {
    const std::string lower = Lower(key);
    // The length limit leaves one or two digits, so stoi below can neither throw nor overflow.
    // "Board07" gives 7, "Board63" gives 63 and "Board64" gives -1.
    if (lower.compare(0, 5, "board") != 0 || lower.size() == 5 || lower.size() > 7 ||
        lower.find_first_not_of("0123456789", 5) != std::string::npos)
        return -1;
    const int number = std::stoi(lower.substr(5));
    return number < SListingSettings::MAX_PINS ? number : -1;
}

}  // namespace

SListingSettings ReadListingSettings(const std::string& iniPath) {
    SListingSettings settings;
    const kvini::CSnapshot ini(KVToWide(iniPath).c_str());
    if (!ini.Exists()) return settings;
    const int timeout = ini.GetInt(L"MAIN", L"ProbeTimeout", static_cast<int>(SListingSettings::DEFAULT_PROBE_TIMEOUT_MS));
    // Checked while still signed, so a negative number cannot become a huge unsigned wait; 60000
    // is accepted, 60001 refused.
    if (timeout <= 0 || timeout > MAX_PROBE_TIMEOUT_MS) {
        settings.problems.push_back(L"[MAIN] ProbeTimeout=" + ini.GetString(L"MAIN", L"ProbeTimeout", L"") +
                                    L" is not a time from 1 to " + std::to_wstring(MAX_PROBE_TIMEOUT_MS) +
                                    L" ms; it stays " + std::to_wstring(settings.probeTimeoutMs));
    } else {
        settings.probeTimeoutMs = static_cast<unsigned>(timeout);
    }
    const std::vector<std::string>* keys = ini.KeyNames("Boards");
    if (!keys) return settings;
    std::map<int, std::string> seen;
    for (const std::string& key : *keys) {
        const std::wstring name = KVToWide(key);
        const int number = PinNumber(key);
        if (number < 0) {
            settings.problems.push_back(L"[Boards] " + name + L"= is no board: pins are Board0 to Board" +
                                        std::to_wstring(SListingSettings::MAX_PINS - 1) + L"=SERIAL");
            continue;
        }
        // Compared by number, not spelling: Board7 and Board07 are the same pin.
        if (!seen.emplace(number, key).second) {
            settings.problems.push_back(L"[Boards] " + name + L"= is given twice; the first counts");
            continue;
        }
        const std::wstring serial = ini.GetString(L"Boards", name.c_str(), L"");
        // An empty value pins nothing, yet its number already counts as seen, so a later key for
        // that board is still refused.
        if (!serial.empty()) settings.pins[number] = serial;
    }
    return settings;
}

}  // namespace droidpipe
