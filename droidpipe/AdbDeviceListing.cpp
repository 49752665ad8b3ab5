#include "droidpipe/AdbDeviceListing.h"

#include <unistd.h>

#include "droidpipe/AdbServerStart.h"
#include "shared/common/AdbServer.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

constexpr unsigned LIST_WAIT_MS = 4000;

}  // namespace

std::vector<SListedDevice> ListAdbDevices() {
    std::string error;
    const int socket = ConnectAdbServerStarting(error);
    if (socket < 0) return {};
    // The lines `adb devices` prints after its header: "serial<TAB>state".
    std::string lines;
    const bool listed = KVAdbRequest(socket, "host:devices", LIST_WAIT_MS, error) &&
                        KVReadAdbText(socket, LIST_WAIT_MS, lines, error);
    close(socket);
    std::vector<SListedDevice> devices;
    if (!listed) return devices;
    for (const auto& [serial, state] : KVParseAdbDeviceLines(lines)) devices.push_back({KVToWide(serial), KVToWide(state)});
    return devices;
}

}  // namespace droidpipe
