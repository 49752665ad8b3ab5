#pragma once
// The library's list of usable Android devices behind GetBoardCount and
// GetBridgeInfo: rebuilt from `adb devices` with every device probed in
// parallel, keeping only those on which the register tunnel can be set up.

#include <memory>
#include <string>
#include <vector>

#include "droidpipe/AdbDeviceListing.h"
#include "droidpipe/AdbInfo.h"

namespace droidpipe {

class CAdbDeviceList {
public:
    // Lists and probes the devices; the number of usable ones.
    int Rebuild();
    // Probes the devices of a listing as `adb devices` gave it.
    int Rebuild(const std::vector<SListedDevice>& listed);
    int Count() const { return static_cast<int>(m_records.size()); }
    // The index-th usable device, or null.
    const CKVAdbInfo* Record(int index) const;
    // Moves the device with this adb serial to the front (swapping it with
    // the first), when it is listed further down.
    void PreferFirst(const std::wstring& serial);
    // What the last `adb devices` listed, usable or not.
    const std::vector<SListedDevice>& Listed() const { return m_listed; }

private:
    std::vector<SListedDevice> m_listed;
    std::vector<std::unique_ptr<CKVAdbInfo>> m_records;
};

}  // namespace droidpipe
