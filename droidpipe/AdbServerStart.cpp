#include "droidpipe/AdbServerStart.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "droidpipe/ProcessChannel.h"
#include "shared/common/AdbServer.h"

namespace droidpipe {

namespace {

// The ADB_SERVER_SOCKET that names a server on another host, which adb
// would not start; empty when a server may be started.
std::string RemoteServer() {
    const char* socket = std::getenv("ADB_SERVER_SOCKET");
    if (!socket || std::strncmp(socket, "tcp:", 4) != 0) return {};
    const std::string spec = socket + 4;
    const size_t colon = spec.rfind(':');
    const std::string host = colon == std::string::npos ? std::string() : spec.substr(0, colon);
    return host.empty() || host == "localhost" ? std::string() : std::string(socket);
}

}  // namespace

int ConnectAdbServerStarting(std::string& error, bool* noAdbProgram) {
    if (noAdbProgram) *noAdbProgram = false;
    bool refused = false;
    int socket = KVConnectAdbServer(error, &refused);
    if (socket >= 0 || !refused) return socket;
    if (const std::string remote = RemoteServer(); !remote.empty()) {
        error += " (ADB_SERVER_SOCKET=" + remote + ": adb starts no server on another host)";
        return -1;
    }
    // One start at a time: the modules of a board set up side by side.
    static std::mutex starting;
    std::lock_guard<std::mutex> lock(starting);
    socket = KVConnectAdbServer(error, &refused);
    if (socket >= 0 || !refused) return socket;
    CProcessChannel adb;
    if (!adb.Start({L"adb", L"start-server"})) {
        error += "; adb cannot be started";
        if (noAdbProgram) *noAdbProgram = true;
        return -1;
    }
    if (!adb.WaitForEnd(SERVER_START_MS)) {
        error += "; adb start-server did not end in time";
        return -1;
    }
    return KVConnectAdbServer(error);
}

}  // namespace droidpipe
