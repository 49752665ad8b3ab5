/*
 * Looks up one integer setting through a profile reader that lives for a single call.
 */
#include "omniburn/core/catalogue/ApplicationSettings.h"

#include "shared/common/PrivateProfile.h"

int KVReadCheckIdSetting(const std::wstring& settingsFile) {
    CPrivateProfile settings;
    settings.SetFileName(settingsFile.c_str(), 1);
    return settings.GetInt(L"Main", L"CheckID", 1);
}
