#include "droidpipe/DeviceProbes.h"

#include <chrono>
#include <functional>
#include <vector>

#include "droidpipe/ADBModule.h"
#include "droidpipe/DeviceIdentity.h"
#include "droidpipe/GuardedThread.h"
#include "droidpipe/ReplyText.h"
#include "droidpipe/ShellChannel.h"

namespace droidpipe {

namespace {

// One query of a device: its command and, once it ended, its output.
struct SQuery {
    std::wstring command;
    std::wstring output;
    bool answered = false;
};

// The line each query's output is ended by. Typed as `echo @droid''pipe-…`,
// so that the echo of the typed line on a terminal never holds it whole.
const wchar_t* const PART_END = L"@droidpipe-query-end@";
const wchar_t* const PART_END_TYPED = L"@droid''pipe-query-end@";

using Clock = std::chrono::steady_clock;

// PROBE_WAIT_MS, or what is left until the deadline when that is less.
unsigned WaitMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0u : left < PROBE_WAIT_MS ? static_cast<unsigned>(left) : PROBE_WAIT_MS;
}

// The queries as one command line, each ended by a line of ours.
std::wstring QueryLine(const std::vector<SQuery>& queries) {
    std::wstring line;
    for (const SQuery& q : queries) line += (line.empty() ? L"" : L"; ") + q.command + L" 2>&1; echo " + PART_END_TYPED;
    return line;
}

// Takes each query's output off what `read` gives, waiting with `wait`
// (true once the output has ended) at most PROBE_WAIT_MS from the end of
// the one before and never past the probe's deadline; the number answered.
size_t CollectParts(std::vector<SQuery>& queries, const std::function<std::wstring()>& read,
                    const std::function<bool(unsigned)>& wait, Clock::time_point probeEnd) {
    const std::wstring end = std::wstring(PART_END) + L"\n";
    std::wstring pending;
    size_t next = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(WaitMs(probeEnd));
    while (next < queries.size()) {
        // A terminal ends its lines in "\r\n".
        std::wstring piece = read();
        std::erase(piece, L'\r');
        pending += piece;
        const size_t at = pending.find(end);
        if (at != std::wstring::npos && (at == 0 || pending[at - 1] == L'\n')) {
            queries[next].output = pending.substr(0, at);
            queries[next].answered = true;
            pending.erase(0, at + end.size());
            ++next;
            deadline = Clock::now() + std::chrono::milliseconds(WaitMs(probeEnd));
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || wait(static_cast<unsigned>(left))) break;
    }
    return next;
}

// The queries after the first that did not end in time, asked again, each
// on a connection of its own, so that one query that hangs costs only its
// own answer, while the probe's time lasts.
void AskAgain(const std::wstring& serial, std::vector<SQuery>& queries, size_t answered, Clock::time_point probeEnd) {
    if (answered >= queries.size() || WaitMs(probeEnd) == 0) return;
    std::vector<CGuardedThread> again;
    for (size_t i = answered + 1; i < queries.size(); ++i)
        again.emplace_back([&serial, &q = queries[i], wait = WaitMs(probeEnd)] {
            q.answered = RunDeviceCommand(serial, q.command, wait, q.output);
        });
}

// The queries on a connection of their own, as `adb -s SERIAL shell LINE`
// runs them: for a device whose tunnel shell said no.
void AskOnItsOwn(const std::wstring& serial, std::vector<SQuery>& queries, Clock::time_point probeEnd) {
    CShellChannel shell;
    if (!shell.Start(serial, QueryLine(queries), WaitMs(probeEnd))) return;
    const size_t answered = CollectParts(
        queries, [&] { return shell.Read(); },
        [&](unsigned ms) { return shell.WaitForOutput(ms) == CShellChannel::Wait::Ended; }, probeEnd);
    shell.Close();
    AskAgain(serial, queries, answered, probeEnd);
}

// The usability probe's shell: set up as a board's module would be (no
// log), then asked the queries too, typed as one line into its root shell,
// so that a device costs the adb server one connection, not two (with
// eight devices, every connection goes through the one server).
class CProbeShell : public CADBModule {
public:
    using CADBModule::CADBModule;
    void Ask(std::vector<SQuery>& queries, Clock::time_point probeEnd) {
        if (!RunCmd(QueryLine(queries))) return;
        const size_t answered = CollectParts(
            queries, [&] { return m_channel.Read(); },
            [&](unsigned ms) { return m_channel.WaitForOutput(ms) == CShellChannel::Wait::Ended; }, probeEnd);
        AskAgain(Serial(), queries, answered, probeEnd);
    }
};

// `getprop` (which lists every property: the identity and the four the
// record wants from one query) first, then `cat /proc/version`, `ifconfig
// wlan0` and `ifconfig eth0`.
std::vector<SQuery> DeviceQueries() {
    std::vector<SQuery> queries(4);
    queries[0].command = L"getprop";
    queries[1].command = L"cat /proc/version";
    queries[2].command = L"ifconfig wlan0";
    queries[3].command = L"ifconfig eth0";
    return queries;
}

// What the queries told of the device. `connection` is the kind from the serial.
void TakeAnswers(CKVAdbInfo& info, int connection, const std::vector<SQuery>& queries) {
    const SQuery &properties = queries[0], &kernel = queries[1], &wlan = queries[2], &eth = queries[3];
    if (kernel.answered) info.kernel = FirstLine(kernel.output);
    // Without either answer the address and the kind stay as they are.
    if (wlan.answered && eth.answered)
        ChooseAddress(info, ExamineIfconfig(wlan.output, L"wlan0"), ExamineIfconfig(eth.output, L"eth0"));
    if (properties.answered) {
        info.model = PropertyValue(properties.output, L"ro.product.model");
        info.build = PropertyValue(properties.output, L"ro.build.description");
        info.manufacturer = PropertyValue(properties.output, L"ro.product.manufacturer");
        info.serialNumber = PropertyValue(properties.output, L"ro.serialno");
        info.bootSerialNumber = PropertyValue(properties.output, L"ro.boot.serialno");
        info.identity = DeviceIdentity(info.serialNumber, info.bootSerialNumber, info.serial);
        info.identityAsked = true;
    }
    if (info.serialNumber.empty() && connection == ADB_CONN_EMU) info.serialNumber = info.serial;
}

bool Holds(const std::wstring& serial, const std::wstring& address) {
    return !address.empty() && serial.find(address) != std::wstring::npos;
}

}  // namespace

std::wstring PropertyValue(const std::wstring& listing, const std::wstring& name) {
    const std::wstring head = L"[" + name + L"]: [";
    for (const std::wstring& line : OutputLines(listing)) {
        if (line.compare(0, head.size(), head) != 0) continue;
        std::wstring value = line.substr(head.size());
        // A value on one line closes there; one that goes on gives its first line.
        if (!value.empty() && value.back() == L']') value.pop_back();
        return value;
    }
    return {};
}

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

void ProbeDevice(CKVAdbInfo& info, std::chrono::steady_clock::time_point deadline) {
    const int connection = info.connection;
    info.identity = info.serial;
    if (info.state != ADB_STATE_DEVICE) {
        // Nothing to ask: offline, unauthorized, in recovery, ...
        info.condition = BOARD_STATE;
        if (connection == ADB_CONN_USB) info.serialNumber = info.serial;
        return;
    }
    // A device that did not answer in time, whose shell did not open or
    // ended, is not responding, and is asked nothing more; one that said
    // no is refused, and asked its properties on a connection of its own
    // (a pin may name it by its hardware serial).
    CProbeShell shell(info.serial.c_str());
    shell.SetDeadline(deadline);
    info.usable = shell.RunADB() && shell.CheckADBStatus() && shell.ChangeDir();
    info.condition = info.usable ? BOARD_USABLE : shell.Refused() ? BOARD_REFUSED : BOARD_NOT_RESPONDING;
    info.problem = shell.Problem();
    std::vector<SQuery> queries = DeviceQueries();
    if (info.usable) shell.Ask(queries, deadline);
    shell.HangUp();
    if (info.condition == BOARD_REFUSED) AskOnItsOwn(info.serial, queries, deadline);
    TakeAnswers(info, connection, queries);
}

}  // namespace droidpipe
