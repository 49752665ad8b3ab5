#pragma once
// `adb devices`: the serial and the state of every device the adb server
// knows, in its order.

#include <string>
#include <vector>

namespace droidpipe {

struct SListedDevice {
    std::wstring serial;
    std::wstring state;  // as listed; empty for a line without a tab
};

// The devices of the output of `adb devices`: the lines after the one
// holding "List of devices attached", each "serial<TAB>state". Lines before
// it (the daemon's "* daemon not running; starting now at tcp:5037" and
// "* daemon started successfully") are passed over; an output without the
// header lists nothing.
std::vector<SListedDevice> ParseAdbDevices(const std::wstring& output);

// Runs `adb devices` and waits for it at most 4000 ms; nothing when adb
// cannot be started or does not end in time.
std::vector<SListedDevice> ListAdbDevices();

}  // namespace droidpipe
