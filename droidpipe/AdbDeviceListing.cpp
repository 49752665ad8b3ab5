#include "droidpipe/AdbDeviceListing.h"

#include "droidpipe/ProcessChannel.h"
#include "droidpipe/ReplyText.h"

namespace droidpipe {

namespace {

constexpr unsigned LIST_WAIT_MS = 4000;

}  // namespace

std::vector<SListedDevice> ParseAdbDevices(const std::wstring& output) {
    std::vector<SListedDevice> devices;
    bool listing = false;
    for (const std::wstring& line : OutputLines(output)) {
        if (!listing) {
            listing = line.find(L"List of devices attached") != std::wstring::npos;
            continue;
        }
        const size_t tab = line.find(L'\t');
        devices.push_back({line.substr(0, tab), tab == std::wstring::npos ? std::wstring() : line.substr(tab + 1)});
    }
    return devices;
}

std::vector<SListedDevice> ListAdbDevices() {
    CProcessChannel adb;
    if (!adb.Start({L"adb", L"devices"}) || !adb.WaitForEnd(LIST_WAIT_MS)) return {};
    return ParseAdbDevices(adb.Read());
}

}  // namespace droidpipe
