// Register reads per second through CADBI2CModule on a virtual device,
// against plain `echo` round trips on the same shell, measured in turns in
// one run. A register read is one command line and one reply, so it should
// come close to the shell's own round-trip rate.
#include <chrono>
#include <cstdio>
#include <string>

#include "droidpipe/ADBI2CModule.h"
#include "shared/KVResult.h"
#include "shared/TextConvert.h"
#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    vandroid::AdbHost host;
    vandroid::VirtualDevice device;
    if (!host.Start() || !device.Start() || !host.Connect(device.Serial())) {
        std::fprintf(stderr, "adb_register_bench: no virtual device: %s%s\n", host.Error().c_str(), device.Error().c_str());
        return 1;
    }
    droidpipe::CADBI2CModule module(KVToWide(device.Serial()).c_str());
    if (module.IsADBError() || module.ScanSlaveDevices() != KV_BB_SUCCESS) {
        std::fprintf(stderr, "adb_register_bench: the I2C module did not set up\n");
        return 1;
    }
    const unsigned char slave = 0x40;
    std::wstring reply;
    for (int i = 0; i < 5; ++i) {
        module.I2CGetByteData(0, slave, 0);
        module.RunCmd(L"echo 1");
        module.GetRetString(reply);
    }

    const int rounds = 5, perRound = 40;
    Clock::duration reads{}, echoes{};
    int failures = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < perRound; ++i)
            if (module.I2CGetByteData(0, slave, static_cast<unsigned char>(i)) < 0) ++failures;
        const auto middle = Clock::now();
        for (int i = 0; i < perRound; ++i) {
            module.RunCmd(L"echo 1");
            if (module.GetRetString(reply) != KV_BB_SUCCESS) ++failures;
        }
        reads += middle - start;
        echoes += Clock::now() - middle;
    }
    const int count = rounds * perRound;
    const double readRate = count / Seconds(reads), echoRate = count / Seconds(echoes);
    std::printf("register reads through CADBI2CModule: %.1f per second\n", readRate);
    std::printf("echo round trips on the same shell:   %.1f per second\n", echoRate);
    std::printf("ratio: %.2f (goal: at least 0.80)%s\n", readRate / echoRate, failures ? ", with failures" : "");
    return failures ? 1 : 0;
}
