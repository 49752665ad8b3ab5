#include "droidpipe/DeviceProbes.h"

#include <functional>
#include <vector>

#include "droidpipe/ADBModule.h"
#include "droidpipe/GuardedThread.h"
#include "droidpipe/ReplyText.h"
#include "droidpipe/ShellChannel.h"

namespace droidpipe {

namespace {

// `adb -s SERIAL shell WORDS…` (through the server's socket: no adb process
// per query), waited for at most PROBE_WAIT_MS; false when it cannot start
// or does not end in time.
bool Ask(const std::wstring& serial, const std::vector<std::wstring>& words, std::wstring& output) {
    std::wstring command;
    for (const std::wstring& word : words) command += (command.empty() ? L"" : L" ") + word;
    return RunDeviceCommand(serial, command, PROBE_WAIT_MS, output);
}

void Query(const CKVAdbInfo& info, const std::vector<std::wstring>& words, std::wstring& field) {
    if (info.state != ADB_STATE_DEVICE) return;
    std::wstring output;
    if (Ask(info.serial, words, output)) field = FirstLine(output);
}

// `connection` is the kind from the serial: the network probe may change
// it meanwhile, but only from Network, which does not matter here.
void SerialNumber(CKVAdbInfo& info, int connection) {
    if (info.state == ADB_STATE_DEVICE) {
        Query(info, {L"getprop", L"ro.serialno"}, info.serialNumber);
        if (info.serialNumber.empty() && connection == ADB_CONN_EMU) info.serialNumber = info.serial;
    } else if (connection == ADB_CONN_USB) {
        info.serialNumber = info.serial;
    }
}

void Network(CKVAdbInfo& info) {
    if (info.state != ADB_STATE_DEVICE) return;
    std::wstring wlan, eth;
    if (!Ask(info.serial, {L"ifconfig", L"wlan0"}, wlan) || !Ask(info.serial, {L"ifconfig", L"eth0"}, eth)) return;
    ChooseAddress(info, ExamineIfconfig(wlan, L"wlan0"), ExamineIfconfig(eth, L"eth0"));
}

// A shell set up as a board's module would be, left again at once; no log.
void Usability(CKVAdbInfo& info) {
    CADBModule shell(info.serial.c_str());
    info.usable = shell.RunADB() && shell.CheckADBStatus() && shell.ChangeDir();
}

bool Holds(const std::wstring& serial, const std::wstring& address) {
    return !address.empty() && serial.find(address) != std::wstring::npos;
}

}  // namespace

SIfconfigResult ExamineIfconfig(const std::wstring& output, const std::wstring& name) {
    SIfconfigResult r;
    const size_t at = output.find(name + L": ");
    if (at == std::wstring::npos) return r;
    const std::wstring rest = output.substr(at + name.size() + 2);
    if (rest.find(L"No such device") != std::wstring::npos || rest.find(L"Cannot assign requested address") != std::wstring::npos) {
        r.result = rest.find(L"No such device") != std::wstring::npos ? 0 : 1;
        r.text = FirstLine(rest);
        return r;
    }
    const size_t ip = rest.find(L"ip ");
    const size_t mask = ip == std::wstring::npos ? std::wstring::npos : rest.find(L" mask", ip + 3);
    if (mask == std::wstring::npos) return r;
    r.result = 2;
    r.text = rest.substr(ip + 3, mask - ip - 3);
    return r;
}

void ChooseAddress(CKVAdbInfo& info, const SIfconfigResult& wlan, const SIfconfigResult& eth) {
    const int w = wlan.result, e = eth.result;
    if (w == 0) {
        info.address = e != 0 ? eth.text : wlan.text;
    } else if (e == 0) {
        info.address = wlan.text;
    } else if (e == 1 || e == 3) {
        if (w == 2) info.address = wlan.text;
    } else if (w == 2) {
        info.address = wlan.text;
        if (info.connection == ADB_CONN_NETWORK && Holds(info.serial, eth.text)) {
            info.address = eth.text;
            info.connection = ADB_CONN_ETHERNET;
            return;
        }
    } else {
        info.address = eth.text;
    }
    if (info.connection != ADB_CONN_NETWORK) return;
    if (Holds(info.serial, wlan.text)) info.connection = ADB_CONN_WIFI;
    else if (Holds(info.serial, eth.text)) info.connection = ADB_CONN_ETHERNET;
}

void ProbeDevice(CKVAdbInfo& info) {
    const int connection = info.connection;
    // All seven at once: each is a connection to the adb server of its own.
    // A probe whose thread cannot start, or that throws, finds nothing: a
    // device whose shell probe did not run is not usable.
    const std::vector<std::function<void()>> probes = {
        [&] { Usability(info); },
        [&] { Query(info, {L"getprop", L"ro.product.model"}, info.model); },
        [&] { Query(info, {L"cat", L"/proc/version"}, info.kernel); },
        [&] { Query(info, {L"getprop", L"ro.build.description"}, info.build); },
        [&] { Query(info, {L"getprop", L"ro.product.manufacturer"}, info.manufacturer); },
        [&] { SerialNumber(info, connection); },
        [&] { Network(info); },
    };
    std::vector<CGuardedThread> threads;
    threads.reserve(probes.size());
    for (const auto& probe : probes) threads.emplace_back(probe);
}

}  // namespace droidpipe
