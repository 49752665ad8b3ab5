#include "droidpipe/AdbDeviceList.h"

#include <algorithm>

#include "droidpipe/DeviceProbes.h"
#include "droidpipe/GuardedThread.h"

namespace droidpipe {

int CAdbDeviceList::Rebuild() { return Rebuild(ListAdbDevices()); }

int CAdbDeviceList::Rebuild(const std::vector<SListedDevice>& listed) {
    m_records.clear();
    m_listed = listed;
    std::vector<std::unique_ptr<CKVAdbInfo>> records;
    for (const SListedDevice& device : m_listed) {
        auto info = std::make_unique<CKVAdbInfo>();
        info->stateText = device.state;
        info->serial = device.serial;
        info->state = CKVAdbInfo::StateOf(device.state);
        info->connection = CKVAdbInfo::ConnectionOf(device.serial);
        records.push_back(std::move(info));
    }
    {
        // A record whose thread cannot start stays unprobed, so unusable.
        std::vector<CGuardedThread> probes;
        probes.reserve(records.size());
        for (auto& info : records) probes.emplace_back([record = info.get()] { ProbeDevice(*record); });
    }
    for (auto& info : records) {
        if (!info->usable) continue;
        info->Describe();
        m_records.push_back(std::move(info));
    }
    return Count();
}

const CKVAdbInfo* CAdbDeviceList::Record(int index) const {
    return index >= 0 && index < Count() ? m_records[static_cast<size_t>(index)].get() : nullptr;
}

void CAdbDeviceList::PreferFirst(const std::wstring& serial) {
    if (serial.empty()) return;
    const auto found = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) { return r->serial == serial; });
    if (found != m_records.end() && found != m_records.begin()) std::iter_swap(m_records.begin(), found);
}

}  // namespace droidpipe
