#pragma once
// A connection to the adb server, which `adb start-server` starts first
// when nothing listens: the adb program stays the one that starts the
// server, lists devices and moves files.

#include <string>

namespace droidpipe {

constexpr unsigned SERVER_START_MS = 10000;

// A socket connected to the adb server (see shared/common/AdbServer.h), or -1
// with the reason in `error`.
int ConnectAdbServerStarting(std::string& error);

}  // namespace droidpipe
