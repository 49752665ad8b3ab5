#pragma once
// "Droidpipe.ini" beside the library (or in the settings folders of an
// installation), section "MAIN": the shell settings
// every module of the process shares (CADBModule's static members), read
// each time a board is created. A missing file or key gives the default.
// The device list reads its own keys at every listing: how long a device's
// probes may take, and the serials that section "Boards" pins to board
// numbers.

#include <map>
#include <string>
#include <vector>

namespace droidpipe {

struct SListingSettings {
    static constexpr unsigned DEFAULT_PROBE_TIMEOUT_MS = 1000;
    static constexpr int MAX_PINS = 64;

    // [MAIN] ProbeTimeout: every device's probes end by then, ms.
    unsigned probeTimeoutMs = DEFAULT_PROBE_TIMEOUT_MS;
    // [Boards] BoardN=SERIAL: board N is the device of that hardware or adb serial.
    std::map<int, std::wstring> pins;
    // Keys refused, each naming the key ("[Boards] Board70= is no board: ...").
    std::vector<std::wstring> problems;
};

// The settings file: "Droidpipe.ini" in the folder of the loaded library; an
// installed library looks in the settings folders first (shared/common/SettingsLookup.h).
std::string DroidpipeIniPath();
// Reads the file into CADBModule's settings.
void ReadDroidpipeSettings(const std::string& iniPath);
// What the device list takes of the file.
SListingSettings ReadListingSettings(const std::string& iniPath);

}  // namespace droidpipe
