#pragma once
// What the enumeration asks of a device in state "device", on one
// connection to the adb server: whether a root shell reaches the
// register-map driver's folder (the board's condition: usable, refused, or
// not responding), then, typed into that shell, its properties (from one
// `getprop`, which lists them all: the identity and the description's
// four), its kernel (`cat /proc/version`) and its network address
// (`ifconfig wlan0` and `ifconfig eth0`), each within 800 ms of the one
// before; one that does not answer in time leaves its fields empty and the
// rest are asked each on a connection of its own. A device that refused is
// asked the queries on a connection of their own. Nothing waits past the
// probe's deadline, so a device that is slow or frozen costs the listing
// that deadline at most.

#include <chrono>
#include <string>

#include "droidpipe/AdbInfo.h"

namespace droidpipe {

constexpr unsigned PROBE_WAIT_MS = 800;

// Probes the record and returns by the deadline at the latest. A device in
// another state is not asked.
void ProbeDevice(CKVAdbInfo& info, std::chrono::steady_clock::time_point deadline);

// The value that the listing of `getprop` gives for `name` (its line
// "[name]: [value]"; the first line of a value of several), or empty.
std::wstring PropertyValue(const std::wstring& listing, const std::wstring& name);

// What the output of `ifconfig NAME` says: 0 no such device, 1 no
// address, 2 an address (the text), 3 nothing recognisable.
struct SIfconfigResult {
    int result = 3;
    std::wstring text;
};
SIfconfigResult ExamineIfconfig(const std::wstring& output, const std::wstring& name);
// Picks the address from the two interfaces and, for a network device,
// tells Wi-Fi and Ethernet apart by the address its serial holds.
void ChooseAddress(CKVAdbInfo& info, const SIfconfigResult& wlan, const SIfconfigResult& eth);

}  // namespace droidpipe
