#include "droidpipe/DroidpipeSettings.h"

#include "droidpipe/ADBModule.h"
#include "shared/common/ModulePath.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/SettingsLookup.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

// A delay or a count cannot be negative: such a value gives the default
// rather than a wait of some billion milliseconds.
unsigned Unsigned(CPrivateProfile& ini, const wchar_t* key, unsigned def) {
    const int value = ini.GetInt(key, static_cast<int>(def));
    return value < 0 ? def : static_cast<unsigned>(value);
}

}  // namespace

std::string DroidpipeIniPath() {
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
}

}  // namespace droidpipe
