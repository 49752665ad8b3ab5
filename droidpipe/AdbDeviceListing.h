#pragma once
// What `adb devices` lists: the serial and the state of every device the
// adb server knows, in its order, asked of the server itself
// ("host:devices" on its socket) rather than of an adb process.

#include <string>
#include <vector>

namespace droidpipe {

struct SListedDevice {
    std::wstring serial;
    std::wstring state;  // as listed; empty for a line without a tab
};

// The devices the server lists, within 4000 ms; a server that does not run
// is started first (`adb start-server`, as `adb devices` would). Nothing
// when no server can be had or it does not answer in time, and then
// `problem` says why, naming the server's address; it stays empty where
// no server answers on the usual address and there is no adb program to
// start one (a computer without Android tools).
std::vector<SListedDevice> ListAdbDevices(std::string& problem);

}  // namespace droidpipe
