// The device enumeration behind GetBoardCount with eight virtual devices
// against one, measured in turns in one run: every device and every probe
// of a device runs at the same time, so eight should take about as long
// as one. Two private adb servers, one with one device and one with eight.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "droidpipe/AdbDeviceList.h"
#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    vandroid::AdbHost one, eight;
    if (!one.Start() || !eight.Start()) {
        std::fprintf(stderr, "enumeration_bench: no adb server: %s%s\n", one.Error().c_str(), eight.Error().c_str());
        return 1;
    }
    std::vector<std::unique_ptr<vandroid::VirtualDevice>> devices;
    for (int i = 0; i < 9; ++i) {
        devices.push_back(std::make_unique<vandroid::VirtualDevice>());
        vandroid::AdbHost& host = i == 0 ? one : eight;
        if (!devices.back()->Start() || !host.Connect(devices.back()->Serial())) {
            std::fprintf(stderr, "enumeration_bench: no virtual device: %s\n", host.Error().c_str());
            return 1;
        }
    }
    // Each adb child finds its server through the environment.
    const auto enumerate = [](const vandroid::AdbHost& host, int expected, double& seconds) {
        setenv("ANDROID_ADB_SERVER_PORT", std::to_string(host.ServerPort()).c_str(), 1);
        droidpipe::CAdbDeviceList list;
        const auto start = Clock::now();
        const int count = list.Rebuild();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return count == expected;
    };
    double seconds = 0;
    enumerate(one, 1, seconds);
    enumerate(eight, 8, seconds);

    const int rounds = 7;
    std::vector<double> ones, eights;
    int failures = 0;
    for (int r = 0; r < rounds; ++r) {
        failures += !enumerate(one, 1, seconds);
        ones.push_back(seconds);
        failures += !enumerate(eight, 8, seconds);
        eights.push_back(seconds);
    }
    const double t1 = Median(ones), t8 = Median(eights);
    std::printf("enumeration of 1 virtual device:  %.0f ms (median of %d)\n", t1 * 1000, rounds);
    std::printf("enumeration of 8 virtual devices: %.0f ms (median of %d)\n", t8 * 1000, rounds);
    std::printf("ratio: %.2f (goal: at most 1.10)%s\n", t8 / t1, failures ? ", with miscounts" : "");
    return failures ? 1 : 0;
}
