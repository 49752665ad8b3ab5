// Register reads on an i2c-dev board, on the kernel nodes the test fixture
// answers with a bench chip behind them, in turns in one run:
// - through libI2cdev.so's IKVI2CModule (I2CGetByteData) against a bare
//   loop of the same combined transfer (ioctl(I2C_RDWR), a register byte
//   then a one-byte read) on the same bus: library against the bare call;
// - `omniburn-cli reg-read` against `i2cget -y`, one read per process, both
//   with the fixture preloaded: whole process against whole process;
// - `omniburn-cli boards` against `i2cdetect -l`, the same adapter listed.
// Every value read is checked against what was written first, every
// listing for the adapter's node and name.
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "shared/common/DynamicLibrary.h"
#include "shared/KVBoardLibrary.h"
#include "tests/i2cdev/DevNodesBench.h"

namespace {

using Clock = std::chrono::steady_clock;

uint8_t Expected(unsigned reg) { return static_cast<uint8_t>(reg * 7 + 3); }

// Seconds for `count` calls of `read(i)`, which answers the byte or a failure.
double Time(int count, int& wrong, const std::function<int(int)>& read) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        if (read(i) != Expected(static_cast<unsigned>(i) & 0xFF)) ++wrong;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds per read or run, shown in `unit` ("ns" or "ms").
void Report(const char* what, const Figures& ours, const char* ourName, const Figures& theirs, const char* theirName,
            double goal, const char* unit) {
    const double scale = std::string(unit) == "ns" ? 1e9 : 1e3;
    std::printf("%s\n", what);
    for (const auto& [name, f] : {std::pair{ourName, ours}, std::pair{theirName, theirs}})
        std::printf("  %-34s %8.1f %s each (min %.1f, max %.1f)\n", name, f.median * scale, unit, f.min * scale,
                    f.max * scale);
    const double ratio = ours.median / theirs.median;
    std::printf("  ratio %.3f, goal at most %.2f: %s\n", ratio, goal, ratio <= goal ? "met" : "not met");
}

}  // namespace

int main() {
    CDevNodesBench bench("[Board0]\nNode=/dev/i2c-1\nAdapterName=CP2112 SMBus Bridge\nClockFrequency=100000\n"
                         "Chip=regmap256\nAddress=0x50\nState=regmap.state\n",
                         "[Board0]\nBus=/dev/i2c-1\n");
    bench.InProcess();
    KVDynamicLibrary library;
    if (!library.Open(OMNIBURN_BIN_DIR "/libI2cdev.so")) {
        std::fprintf(stderr, "i2cdev_register_bench: %s\n", library.Error().c_str());
        return 1;
    }
    const auto connect = library.Function<PFN_ConnectBridgeBoard>(KV_EXPORT_CONNECT_BRIDGE_BOARD);
    const auto disconnect = library.Function<PFN_DisconnectBridgeBoard>(KV_EXPORT_DISCONNECT_BRIDGE_BOARD);
    IKVBridgeBoard* board = connect ? connect(0) : nullptr;
    IKVI2CModule* i2c = board ? board->GetI2CModule() : nullptr;
    const int fd = open("/dev/i2c-1", O_RDWR | O_CLOEXEC);
    if (!i2c || fd < 0) {
        std::fprintf(stderr, "i2cdev_register_bench: the bus did not open: %s\n", bench.BoardLog().c_str());
        return 1;
    }
    for (unsigned reg = 0; reg < 256; ++reg) i2c->I2CPutByteData(0, 0x50, static_cast<uint8_t>(reg), Expected(reg));

    const auto bare = [fd](int i) {
        uint8_t reg = static_cast<uint8_t>(i), value = 0;
        i2c_msg messages[2] = {{0x50, 0, 1, &reg}, {0x50, I2C_M_RD, 1, &value}};
        i2c_rdwr_ioctl_data data{messages, 2};
        return ioctl(fd, I2C_RDWR, &data) == 2 ? value : -1;
    };
    const auto ours = [i2c](int i) { return i2c->I2CGetByteData(0, 0x50, static_cast<uint8_t>(i)); };

    const int rounds = 41, perRound = 5000, processRounds = 11, processes = 20;
    int wrong = 0;
    Time(perRound, wrong, bare);
    Time(perRound, wrong, ours);
    std::vector<double> bareTimes, ourTimes;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, so that neither always has the warm caches.
        if (r % 2) bareTimes.push_back(Time(perRound, wrong, bare) / perRound);
        ourTimes.push_back(Time(perRound, wrong, ours) / perRound);
        if (!(r % 2)) bareTimes.push_back(Time(perRound, wrong, bare) / perRound);
    }
    close(fd);
    disconnect(board);

    // One read per process: the bench comes up and goes down with each.
    const auto process = [&](bool omniburn, int i) {
        char reg[8];
        std::snprintf(reg, sizeof reg, "0x%02x", i & 0xFF);
        const CliResult r = omniburn ? bench.Cli({"reg-read", "0x50", reg})
                                     : bench.Program("/usr/sbin/i2cget", {"-y", "1", "0x50", reg});
        unsigned value = 0;
        return r.status == 0 && std::sscanf(r.out.c_str(), "0x%x", &value) == 1 ? static_cast<int>(value) : -1;
    };
    std::vector<double> cliTimes, toolTimes;
    for (int r = 0; r < processRounds; ++r) {
        if (r % 2) toolTimes.push_back(Time(processes, wrong, [&](int i) { return process(false, i); }) / processes);
        cliTimes.push_back(Time(processes, wrong, [&](int i) { return process(true, i); }) / processes);
        if (!(r % 2)) toolTimes.push_back(Time(processes, wrong, [&](int i) { return process(false, i); }) / processes);
    }

    // The listing: each side's output names the adapter (then the value Time expects).
    const auto listing = [&](bool omniburn, int i) {
        const CliResult r = omniburn ? bench.Cli({"boards"}) : bench.Program("/usr/sbin/i2cdetect", {"-l"});
        const bool named = r.out.find("CP2112 SMBus Bridge") != std::string::npos &&
                           r.out.find(omniburn ? "/dev/i2c-1" : "i2c-1\t") != std::string::npos;
        return r.status == 0 && named ? Expected(static_cast<unsigned>(i) & 0xFF) : -1;
    };
    std::vector<double> boardsTimes, detectTimes;
    for (int r = 0; r < processRounds; ++r) {
        if (r % 2) detectTimes.push_back(Time(processes, wrong, [&](int i) { return listing(false, i); }) / processes);
        boardsTimes.push_back(Time(processes, wrong, [&](int i) { return listing(true, i); }) / processes);
        if (!(r % 2)) detectTimes.push_back(Time(processes, wrong, [&](int i) { return listing(false, i); }) / processes);
    }

    std::printf("register reads on i2c-dev (the kernel-node fixture, a regmap256 chip), medians of %d and %d rounds\n",
                rounds, processRounds);
    Report("library against the bare call, per transfer:", FiguresOf(ourTimes), "IKVI2CModule::I2CGetByteData",
           FiguresOf(bareTimes), "ioctl(I2C_RDWR) loop", 1.10, "ns");
    Report("whole process against whole process, one read each:", FiguresOf(cliTimes), "omniburn-cli reg-read",
           FiguresOf(toolTimes), "i2cget -y", 1.50, "ms");
    Report("whole process against whole process, the adapter listed:", FiguresOf(boardsTimes), "omniburn-cli boards",
           FiguresOf(detectTimes), "i2cdetect -l", 3.00, "ms");
    if (wrong) std::printf("%d reads gave a wrong value\n", wrong);
    return wrong ? 1 : 0;
}
