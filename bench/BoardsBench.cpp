// `omniburn-cli boards` with one virtual Android device and with eight,
// against `adb devices` alone on the same adb server, whole process
// against whole process, in turns in one run. Each run's output is checked:
// the boards listed are the devices the server lists.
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
constexpr double GOAL_ONE = 3.0, GOAL_EIGHT = 1.5;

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
    Bench one, eight;
    for (Bench* bench : {&one, &eight}) {
        if (!bench->host.Start()) {
            std::fprintf(stderr, "boards_bench: no adb server: %s\n", bench->host.Error().c_str());
            return 1;
        }
    }
    for (int i = 0; i < 9; ++i) {
        Bench& bench = i == 0 ? one : eight;
        bench.devices.push_back(std::make_unique<vandroid::VirtualDevice>());
        if (!bench.devices.back()->Start() || !bench.host.Connect(bench.devices.back()->Serial())) {
            std::fprintf(stderr, "boards_bench: no virtual device: %s\n", bench.host.Error().c_str());
            return 1;
        }
        bench.serials.insert(bench.devices.back()->Serial());
    }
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
    if (!right) std::printf("a listing did not name exactly the server's devices\n");
    return right ? 0 : 1;
}
