#pragma once
// A connection to the adb server, which `adb start-server` starts first
// when nothing listens: the adb program stays the one that starts the
// server, lists devices and moves files. As adb does, no server is started
// for an ADB_SERVER_SOCKET that names another host (adb counts only
// "localhost" or no host as this computer).

#include <string>

namespace droidpipe {

constexpr unsigned SERVER_START_MS = 10000;

// A socket connected to the adb server (see shared/common/AdbServer.h), or -1
// with the reason in `error`, naming the address; `noAdbProgram` tells that
// no server answered and the adb program could not be started to start one.
int ConnectAdbServerStarting(std::string& error, bool* noAdbProgram = nullptr);

}  // namespace droidpipe
