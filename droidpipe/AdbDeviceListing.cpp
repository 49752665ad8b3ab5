/*
 * Asks the adb server for its devices over a socket and turns the reply into pairs of serial and
 * state in wide text, in the order of the reply. A failure gives an empty vector, and the problem
 * text is what tells it from a server without devices.
 */
#include "droidpipe/AdbDeviceListing.h"

#include <unistd.h>

#include <cstdlib>

#include "droidpipe/AdbServerStart.h"
#include "shared/common/AdbServer.h"
#include "shared/common/TextConvert.h"

namespace droidpipe {

namespace {

constexpr unsigned LIST_WAIT_MS = 4000;

// The environment names the adb server's address.
bool ServerNamed() {
    // A variable set to an empty text counts as unset.
    for (const char* name : {"ADB_SERVER_SOCKET", "ANDROID_ADB_SERVER_PORT"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

}  // namespace

std::vector<SListedDevice> ListAdbDevices(std::string& problem) {
    problem.clear();
    std::string error;
    bool noAdbProgram = false;
    const int socket = ConnectAdbServerStarting(error, &noAdbProgram);
    if (socket < 0) {
        // Stays silent only when there is no adb program and the environment names no server; with
        // ANDROID_ADB_SERVER_PORT set, the same failure is reported.
        if (!noAdbProgram || ServerNamed()) problem = "no adb server: " + error;
        return {};
    }
    // The lines `adb devices` prints after its header: "serial<TAB>state".
    std::string lines;
    const bool listed = KVAdbRequest(socket, "host:devices", LIST_WAIT_MS, error) &&
                        KVReadAdbText(socket, LIST_WAIT_MS, lines, error);
    close(socket);
    std::vector<SListedDevice> devices;
    if (!listed) {
        const SKVAdbServerAddress address = KVAdbServerAddress();
        problem = "the adb server at " + address.host + ":" + address.port + " listed no devices: " + error;
        return devices;
    }
    for (const auto& [serial, state] : KVParseAdbDeviceLines(lines)) devices.push_back({KVToWide(serial), KVToWide(state)});
    return devices;
}

}  // namespace droidpipe
