#pragma once
// The library's list of Android devices as boards, behind GetBoardCount
// and GetBridgeInfo: rebuilt from `adb devices`, every device probed in
// parallel within the listing's deadline, then numbered (BoardNumbering.h)
// so that numbers never shift: a device that does not answer, is offline
// or unauthorized keeps its number with that condition. Only a device
// that answered and refused the tunnel (no root, no driver) is left out.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "droidpipe/AdbDeviceListing.h"
#include "droidpipe/AdbInfo.h"
#include "droidpipe/DroidpipeSettings.h"

namespace droidpipe {

class CAdbDeviceList {
public:
    // A device that did not answer a listing is not asked again by the
    // listings of the next RECENT_SILENCE_MS: it stays not responding. So
    // a command that lists twice (a board named by its device path, then
    // connected) waits for a frozen device once.
    static constexpr unsigned RECENT_SILENCE_MS = 2000;

    // Lists and probes the devices with the settings of Droidpipe.ini; the number of boards.
    int Rebuild();
    // Probes the devices of a listing as `adb devices` gave it.
    int Rebuild(const std::vector<SListedDevice>& listed, const SListingSettings& settings = {});
    int Count() const { return static_cast<int>(m_records.size()); }
    // Board `index`, or null.
    const CKVAdbInfo* Record(int index) const;
    // Moves the usable board with this adb serial to the front (swapping
    // it with the first), when it is listed further down.
    void PreferFirst(const std::wstring& serial);
    // What the last `adb devices` listed.
    const std::vector<SListedDevice>& Listed() const { return m_listed; }
    // Why the last listing may miss devices (no adb server) and the
    // settings it refused, one line each; empty when there were none.
    const std::vector<std::wstring>& Problems() const { return m_problems; }

private:
    std::vector<SListedDevice> m_listed;
    std::vector<std::unique_ptr<CKVAdbInfo>> m_records;
    std::vector<std::wstring> m_problems;
    // When each device that did not answer was last found silent, by adb serial.
    std::map<std::wstring, std::chrono::steady_clock::time_point> m_silentSince;
};

}  // namespace droidpipe
