// `omniburn-cli boards` with one virtual Android device and with eight,
// against `adb devices` alone on the same adb server, whole process
// against whole process, in turns in one run. Each run's output is checked:
// the boards listed are the devices the server lists. Then what a frozen
// device (listed by the server, answering nothing) costs the commands
// beside it: `boards`, and a register read on the healthy device named by
// its serial (a listing to find the board, another to connect it), each
// against the same command without the frozen device.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 21;
constexpr int FROZEN_ROUNDS = 7;
constexpr double GOAL_ONE = 3.0, GOAL_EIGHT = 1.5;
// At most what a device's probes may take (ProbeTimeout's default), in s.
constexpr double GOAL_FROZEN = 1.0;

std::vector<std::string> Lines(const std::string& output) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < output.size();) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The serials of the lines "index<TAB>name | serial | Droidpipe | …" that `boards` printed.
std::set<std::string> BoardSerials(const std::string& output) {
    std::set<std::string> serials;
    for (const std::string& line : Lines(output)) {
        const size_t first = line.find(" | "), second = first == std::string::npos ? first : line.find(" | ", first + 3);
        if (second != std::string::npos) serials.insert(line.substr(first + 3, second - first - 3));
    }
    return serials;
}

// The serials `adb devices` listed in state "device".
std::set<std::string> AdbSerials(const std::string& output) {
    std::set<std::string> serials;
    for (const std::string& line : Lines(output))
        if (line.size() > 7 && line.compare(line.size() - 7, 7, "\tdevice") == 0) serials.insert(line.substr(0, line.size() - 7));
    return serials;
}

struct Bench {
    vandroid::AdbHost host;
    std::vector<std::unique_ptr<vandroid::VirtualDevice>> devices;
    std::set<std::string> serials;
};

// Runs `omniburn-cli --board SERIAL reg-read 0x40 0x00` on the bench's server; its seconds, and whether it read.
double ReadRegister(const Bench& bench, const std::string& serial, bool& right) {
    setenv("ANDROID_ADB_SERVER_PORT", std::to_string(bench.host.ServerPort()).c_str(), 1);
    const auto start = Clock::now();
    const vandroid::CommandResult r = vandroid::RunProgram(
        {OMNIBURN_BIN_DIR "/omniburn-cli", "--board", serial, "reg-read", "0x40", "0x00"}, std::chrono::seconds(30));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    right = right && r.status == 0 && r.output == "0x00\n";
    return seconds;
}

// Runs the program on the bench's server; its seconds, and whether its output listed exactly the bench's devices.
double Run(const Bench& bench, bool boards, bool& right) {
    setenv("ANDROID_ADB_SERVER_PORT", std::to_string(bench.host.ServerPort()).c_str(), 1);
    const std::vector<std::string> argv = boards ? std::vector<std::string>{OMNIBURN_BIN_DIR "/omniburn-cli", "boards"}
                                                 : std::vector<std::string>{"adb", "devices"};
    const auto start = Clock::now();
    const vandroid::CommandResult r = vandroid::RunProgram(argv, std::chrono::seconds(30));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    right = right && r.status == 0 && (boards ? BoardSerials(r.output) : AdbSerials(r.output)) == bench.serials;
    return seconds;
}

}  // namespace

int main() {
    Bench one, eight, frozen;
    for (Bench* bench : {&one, &eight, &frozen}) {
        if (!bench->host.Start()) {
            std::fprintf(stderr, "boards_bench: no adb server: %s\n", bench->host.Error().c_str());
            return 1;
        }
    }
    for (int i = 0; i < 11; ++i) {
        Bench& bench = i == 0 ? one : i < 9 ? eight : frozen;
        bench.devices.push_back(std::make_unique<vandroid::VirtualDevice>());
        if (!bench.devices.back()->Start() || !bench.host.Connect(bench.devices.back()->Serial())) {
            std::fprintf(stderr, "boards_bench: no virtual device: %s\n", bench.host.Error().c_str());
            return 1;
        }
        bench.serials.insert(bench.devices.back()->Serial());
    }
    // The frozen bench: a healthy device and one that hangs; `boards` lists both.
    frozen.devices.back()->Freeze();
    // Droidpipe alone behind Hublane, its shared objects in the run's own folder.
    const std::string settings = one.host.Home() + "/Hublane.ini";
    std::FILE* file = std::fopen(settings.c_str(), "w");
    if (!file) return 1;
    std::fprintf(file, "[Main]\nBoardLibraries=%s/libDroidpipe.so\nLog=hublane.log\n", OMNIBURN_BIN_DIR);
    std::fclose(file);
    setenv("HUBLANE_CONFIG", settings.c_str(), 1);
    setenv("DROIDPIPE_SHM_DIR", (one.host.Home() + "/shm").c_str(), 1);

    bool right = true;
    for (Bench* bench : {&one, &eight}) {
        Run(*bench, false, right);
        Run(*bench, true, right);
    }
    std::vector<double> adbOne, boardsOne, boardsEight;
    for (int round = 0; round < ROUNDS; ++round) {
        adbOne.push_back(Run(one, false, right));
        boardsOne.push_back(Run(one, true, right));
        boardsEight.push_back(Run(eight, true, right));
    }
    const Figures a = FiguresOf(adbOne), b = FiguresOf(boardsOne), c = FiguresOf(boardsEight);
    PrintFigures("adb devices, 1 virtual device", a, ROUNDS);
    PrintFigures("omniburn-cli boards, 1 device", b, ROUNDS);
    PrintFigures("omniburn-cli boards, 8 devices", c, ROUNDS);
    const double ratioOne = b.median / a.median, ratioEight = c.median / b.median;
    std::printf("boards with 1 device against adb devices: %.2f; goal: at most %.1f: %s\n", ratioOne, GOAL_ONE,
                ratioOne <= GOAL_ONE ? "met" : "NOT met");
    std::printf("boards with 8 devices against 1:          %.2f; goal: at most %.1f: %s\n", ratioEight, GOAL_EIGHT,
                ratioEight <= GOAL_EIGHT ? "met" : "NOT met");

    // What the frozen device adds, in turns with the same command without it.
    const std::string oneSerial = one.devices.front()->Serial(), healthy = frozen.devices.front()->Serial();
    bool listed = true;
    std::vector<double> boardsAlone, boardsFrozen, readAlone, readFrozen;
    for (int round = 0; round < FROZEN_ROUNDS; ++round) {
        boardsAlone.push_back(Run(one, true, right));
        boardsFrozen.push_back(Run(frozen, true, listed));
        readAlone.push_back(ReadRegister(one, oneSerial, right));
        readFrozen.push_back(ReadRegister(frozen, healthy, right));
    }
    right = right && listed;  // the frozen device keeps its place in the list, beside the healthy one
    const Figures d = FiguresOf(boardsAlone), e = FiguresOf(boardsFrozen), f = FiguresOf(readAlone),
                  g = FiguresOf(readFrozen);
    PrintFigures("boards, 1 device", d, FROZEN_ROUNDS);
    PrintFigures("boards, 1 device and 1 frozen", e, FROZEN_ROUNDS);
    PrintFigures("reg-read by serial, 1 device", f, FROZEN_ROUNDS);
    PrintFigures("reg-read by serial, and 1 frozen", g, FROZEN_ROUNDS);
    const double addedList = e.median - d.median, addedRead = g.median - f.median;
    std::printf("a frozen device adds to boards:   %4.0f ms; goal: at most %.0f ms: %s\n", addedList * 1000,
                GOAL_FROZEN * 1000, addedList <= GOAL_FROZEN ? "met" : "NOT met");
    std::printf("a frozen device adds to reg-read: %4.0f ms; goal: at most %.0f ms: %s\n", addedRead * 1000,
                GOAL_FROZEN * 1000, addedRead <= GOAL_FROZEN ? "met" : "NOT met");
    if (!right) std::printf("a listing did not name exactly the server's devices\n");
    return right ? 0 : 1;
}
