#pragma once
// What the enumeration asks of one device, each on a thread of its own:
// whether a root shell reaches the register-map driver's folder, and, once
// that shell has answered, five properties (each a short `adb -s SERIAL
// shell …` of at most 800 ms) and the network address from `ifconfig
// wlan0` and `ifconfig eth0`.

#include <string>

#include "droidpipe/AdbInfo.h"

namespace droidpipe {

constexpr unsigned PROBE_WAIT_MS = 800;

// Runs the seven probes of the record in parallel and returns when all ended.
void ProbeDevice(CKVAdbInfo& info);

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
