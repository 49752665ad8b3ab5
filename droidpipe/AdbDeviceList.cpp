/*
 * Turns a listing of adb devices into numbered boards. Each listed device becomes a record, probed
 * on a thread of its own against one shared deadline unless it was silent a moment ago. The
 * identity cache then fills in what a device did not tell, and NumberBoards makes the final list.
 * The times of silent devices outlive a rebuild, so a listing soon afterwards does not wait for
 * them again.
 */
#include "droidpipe/AdbDeviceList.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "droidpipe/BoardNumbering.h"
#include "droidpipe/DeviceProbes.h"
#include "droidpipe/GuardedThread.h"
#include "droidpipe/IdentityCache.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

int CAdbDeviceList::Rebuild() {
    const SListingSettings settings = ReadListingSettings(DroidpipeIniPath());
    std::string problem;
    const std::vector<SListedDevice> listed = ListAdbDevices(problem);
    const int count = Rebuild(listed, settings);
    // The inner call replaces m_problems, so the server's problem can go in only afterwards; it is
    // put ahead of the refused settings.
    if (!problem.empty()) m_problems.insert(m_problems.begin(), KVToWide(problem));
    return count;
}

int CAdbDeviceList::Rebuild(const std::vector<SListedDevice>& listed, const SListingSettings& settings) {
    m_records.clear();
    m_problems = settings.problems;
    m_listed = listed;
    std::vector<std::unique_ptr<CKVAdbInfo>> records;
    for (const SListedDevice& device : m_listed) {
        auto info = std::make_unique<CKVAdbInfo>();
        info->stateText = device.state;
        info->serial = device.serial;
        info->identity = device.serial;
        info->state = CKVAdbInfo::StateOf(device.state);
        info->connection = CKVAdbInfo::ConnectionOf(device.serial);
        records.push_back(std::move(info));
    }
    std::set<std::wstring> stillSilent;  // silent a moment ago: not asked again yet
    {
        // Every device at once, each within the same deadline. A record
        // whose thread cannot start stays unprobed: not responding.
        const auto now = std::chrono::steady_clock::now();
        const auto deadline = now + std::chrono::milliseconds(settings.probeTimeoutMs);
        std::vector<CGuardedThread> probes;
        probes.reserve(records.size());
        for (auto& info : records) {
            const auto silent = m_silentSince.find(info->serial);
            if (silent != m_silentSince.end() && now - silent->second < std::chrono::milliseconds(RECENT_SILENCE_MS)) {
                // Unprobed, the record keeps its initial BOARD_NOT_RESPONDING.
                stillSilent.insert(info->serial);
                continue;
            }
            probes.emplace_back([record = info.get(), deadline] { ProbeDevice(*record, deadline); });
        }
    }
    for (const auto& info : records) {
        // A skipped device keeps its old time, so the 2000 ms run from its last real probe: found
        // silent at 0 and skipped at 1500, it is asked again at 2500. If the time were renewed
        // here, frequent listings would never ask it again.
        if (stillSilent.count(info->serial)) continue;
        if (info->condition == BOARD_NOT_RESPONDING) m_silentSince[info->serial] = std::chrono::steady_clock::now();
        else m_silentSince.erase(info->serial);
    }
    // A device that did not tell its identity now keeps the one it told last time.
    CIdentityCache identities;
    identities.Load();
    for (auto& info : records) {
        if (info->identityAsked) identities.Learn(info->serial, info->identity);
        else if (const std::wstring known = identities.Find(info->serial); !known.empty()) info->identity = known;
        info->Describe();
    }
    identities.Save();
    m_records = NumberBoards(std::move(records), settings.pins, m_problems);
    return Count();
}

// The pointer lasts until the next rebuild, which clears the records.
const CKVAdbInfo* CAdbDeviceList::Record(int index) const {
    return index >= 0 && index < Count() ? m_records[static_cast<size_t>(index)].get() : nullptr;
}

void CAdbDeviceList::PreferFirst(const std::wstring& serial) {
    if (serial.empty()) return;
    const auto found = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) {
        return r->condition == BOARD_USABLE &&
               (r->serial == serial ||
                std::find(r->otherSerials.begin(), r->otherSerials.end(), serial) != r->otherSerials.end());
    });
    // The swap moves just two boards: with A, B, C and C preferred, the list becomes C, B, A. An
    // index taken before the call may name another board after it.
    if (found != m_records.end() && found != m_records.begin()) std::iter_swap(m_records.begin(), found);
}

}  // namespace droidpipe
