#include "droidpipe/AdbServerStart.h"

#include <mutex>

#include "droidpipe/ProcessChannel.h"
#include "shared/common/AdbServer.h"

namespace droidpipe {

int ConnectAdbServerStarting(std::string& error) {
    bool refused = false;
    int socket = KVConnectAdbServer(error, &refused);
    if (socket >= 0 || !refused) return socket;
    // One start at a time: the modules of a board set up side by side.
    static std::mutex starting;
    std::lock_guard<std::mutex> lock(starting);
    socket = KVConnectAdbServer(error, &refused);
    if (socket >= 0 || !refused) return socket;
    CProcessChannel adb;
    if (!adb.Start({L"adb", L"start-server"})) {
        error += "; adb cannot be started";
        return -1;
    }
    if (!adb.WaitForEnd(SERVER_START_MS)) {
        error += "; adb start-server did not end in time";
        return -1;
    }
    return KVConnectAdbServer(error);
}

}  // namespace droidpipe
