#include "droidpipe/AdbDeviceListing.h"

#include "droidpipe/ProcessChannel.h"
#include "shared/AdbServer.h"
#include "shared/TextConvert.h"

namespace droidpipe {

namespace {

constexpr unsigned LIST_WAIT_MS = 4000;

}  // namespace

std::vector<SListedDevice> ParseAdbDevices(const std::wstring& output) {
    // Lines before the header are the server's start-up messages.
    const std::string text = KVToNarrow(output);
    const size_t header = text.find("List of devices attached");
    const size_t body = header == std::string::npos ? std::string::npos : text.find('\n', header);
    std::vector<SListedDevice> devices;
    if (body == std::string::npos) return devices;
    for (const auto& [serial, state] : KVParseAdbDeviceLines(std::string_view(text).substr(body + 1)))
        devices.push_back({KVToWide(serial), KVToWide(state)});
    return devices;
}

std::vector<SListedDevice> ListAdbDevices() {
    CProcessChannel adb;
    if (!adb.Start({L"adb", L"devices"}) || !adb.WaitForEnd(LIST_WAIT_MS)) return {};
    return ParseAdbDevices(adb.Read());
}

}  // namespace droidpipe
