#pragma once
// The application's own settings file, "Omniburn.ini" in the current
// directory, shared by the window and the command-line tool.

#include <string>

inline constexpr wchar_t KV_APPLICATION_SETTINGS_FILE[] = L"Omniburn.ini";

// [Main] CheckID, default 1: whether Program and Verify compare chip IDs first.
int KVReadCheckIdSetting(const std::wstring& settingsFile = KV_APPLICATION_SETTINGS_FILE);
