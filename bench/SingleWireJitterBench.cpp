// The timing of single-wire patterns on an i2c-dev board's GPIO line: the
// 912x's 16-byte entry pattern sent through libI2cdev.so's KVExtGSOWModule
// (absolute sleeps, a spin for the last microseconds, real-time priority
// where allowed, cut and sent again when an edge misses its time) against
// the same edges placed by absolute sleeps alone on another line with the
// same priority, in turns in one run, at the plug-ins' rates and above.
// The error of an edge is its time, as the kernel-node fixture saw the
// ioctl arrive, against its place measured from the attempt's first edge.
// Every pattern the board answers as sent must have been read as sent by
// the fixture's receiver.
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "i2cdev/EdgeTiming.h"
#include "i2cdev/WirePattern.h"
#include "shared/common/DynamicLibrary.h"
#include "shared/common/MonotonicSleep.h"
#include "shared/KVBoardLibrary.h"
#include "tests/fixtures/devnodes/DevNodes.h"
#include "tests/i2cdev/DevNodesBench.h"

namespace {

const std::vector<uint8_t> kEntry = {0x5A, 0xA5, 0x91, 0x2C, 0x0F, 0xF0, 0x3C, 0xC3, 0x96, 0x69, 0, 0, 0, 0, 0, 0};

struct SEdge {
    int64_t at;
    uint8_t level;
};

std::vector<SEdge> TakeEdges() {
    std::vector<int64_t> times(1 << 16);
    std::vector<uint8_t> levels(times.size());
    const size_t n = DevNodesTakeWireEdges(times.data(), levels.data(), times.size());
    std::vector<SEdge> edges(n);
    for (size_t i = 0; i < n; ++i) edges[i] = {times[i], levels[i]};
    return edges;
}

struct SAttempts {
    std::vector<double> errorsNs;  // every edge measured, late ones included
    int attempts = 0, cut = 0;
};

// Splits the edges of one send into attempts (a cut one ends where an edge
// strays more than half a bit; its break and rest are skipped) and measures
// each edge against the plan from the attempt's first edge.
void Measure(const std::vector<SEdge>& edges, const std::vector<i2cdev::SWireEdge>& plan, int64_t bitNs, SAttempts& out) {
    size_t i = 0;
    while (i < edges.size()) {
        while (i < edges.size() && edges[i].level != 1) ++i;
        if (i >= edges.size()) break;
        ++out.attempts;
        const int64_t origin = edges[i].at - plan[0].atNs;
        size_t k = 0;
        for (; k < plan.size() && i < edges.size(); ++k, ++i) {
            const double error = static_cast<double>(edges[i].at - origin - plan[k].atNs);
            if (edges[i].level != plan[k].level || std::fabs(error) > bitNs / 2) break;
            out.errorsNs.push_back(error);
        }
        if (k < plan.size()) {
            ++out.cut;
            if (i < edges.size()) out.errorsNs.push_back(static_cast<double>(edges[i].at - origin - plan[k].atNs));
            // Skip to the end of the break: the next rest of more than two bits.
            while (i + 1 < edges.size() && !(edges[i].level == 0 && edges[i + 1].at - edges[i].at > 2 * bitNs)) ++i;
            ++i;
        }
    }
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// The reference: the same edges on a line of its own, each by an absolute sleep to its time.
class CSleepingSender {
public:
    bool Open() {
        const int chip = open("/dev/gpiochip0", O_RDWR | O_CLOEXEC);
        if (chip < 0) return false;
        gpio_v2_line_request request{};
        request.offsets[0] = 23;
        request.num_lines = 1;
        std::strcpy(request.consumer, "reference");
        request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
        const bool ok = ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request) == 0;
        close(chip);
        m_fd = ok ? request.fd : -1;
        return ok;
    }
    ~CSleepingSender() {
        if (m_fd >= 0) close(m_fd);
    }
    void Send(const std::vector<i2cdev::SWireEdge>& plan) {
        i2cdev::CEdgeTiming timing;
        const int64_t start = i2cdev::MonotonicNs();
        for (const i2cdev::SWireEdge& edge : plan) {
            KVSleepUntil(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start + edge.atNs)));
            gpio_v2_line_values values{edge.level, 1};
            ioctl(m_fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values);
        }
    }

private:
    int m_fd = -1;
};

// The WIRE lines of a trace the fixture wrote, the refused ones apart.
void CountWire(const std::string& trace, const std::string& expected, int& good, int& other, int& refused) {
    size_t at = 0;
    while ((at = trace.find("WIRE ", at)) != std::string::npos) {
        const size_t end = trace.find('\n', at);
        const std::string line = trace.substr(at, end - at);
        if (line.find(" broken=") != std::string::npos) ++refused;
        else if (line == expected) ++good;
        else ++other;
        at = end;
    }
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) text += (std::snprintf(pair, sizeof pair, "%02x", b), pair);
    return text;
}

}  // namespace

int main() {
    CDevNodesBench bench("[Board0]\nNode=/dev/i2c-1\nAdapterName=wire\nTrace=ours.trace\nPin32=gpiochip0:22\n"
                         "[Board1]\nNode=/dev/i2c-2\nAdapterName=reference\nTrace=reference.trace\nPin32=gpiochip0:23\n",
                         "[Board0]\nBus=/dev/i2c-1\nPin32=gpiochip0:22\n", "RecordEdges=1\nWireRates=4411,16000,32000,50000\n");
    bench.InProcess();
    KVDynamicLibrary library;
    if (!library.Open(OMNIBURN_BIN_DIR "/libI2cdev.so")) {
        std::fprintf(stderr, "single_wire_jitter_bench: %s\n", library.Error().c_str());
        return 1;
    }
    const auto connect = library.Function<PFN_ConnectBridgeBoard>(KV_EXPORT_CONNECT_BRIDGE_BOARD);
    const auto disconnect = library.Function<PFN_DisconnectBridgeBoard>(KV_EXPORT_DISCONNECT_BRIDGE_BOARD);
    IKVBridgeBoard* board = connect ? connect(0) : nullptr;
    auto* wire = board ? dynamic_cast<IKVExtGSOWModule*>(board->GetExtendedModule(KV_EXT_GSOW_MODULE)) : nullptr;
    IKVGPIOModule* gpio = board ? board->GetGPIOModule() : nullptr;
    CSleepingSender reference;
    if (!wire || !gpio || !reference.Open() || gpio->GPIOSetDirection(32, 1) != KV_BB_SUCCESS) {
        std::fprintf(stderr, "single_wire_jitter_bench: the board did not connect: %s\n", bench.BoardLog().c_str());
        return 1;
    }
    std::vector<uint8_t> buffer(KV_GSOW_PATTERN_BUFFER_SIZE);
    buffer[0] = static_cast<uint8_t>(kEntry.size() / 4);
    std::copy(kEntry.begin(), kEntry.end(), buffer.begin() + 2);
    const i2cdev::CEdgeTiming probe;
    std::printf("single-wire timing error per edge, the 912x entry pattern (16 bytes), %s\n",
                probe.Realtime() ? "real-time priority" : "no real-time priority (rtprio 0)");
    std::printf("%6s | %-42s | %-22s | %s\n", "rate", "ours: p99 / max error, attempts cut, held", "reference: p99 / max",
                "p99 ratio");

    int wrong = 0;
    bool goalMet = true;
    size_t traced = 0;  // the part of our trace already counted
    for (int rate : {4411, 16000, 32000, 50000}) {
        const int64_t bitNs = 1000000000LL / rate;
        const std::vector<i2cdev::SWireEdge> plan = i2cdev::WireEdges(kEntry.data(), kEntry.size(), rate);
        if (wire->GSOWConfigure(rate, 2) != KV_BB_SUCCESS) return 1;
        SAttempts ours, theirs;
        int sends = 0, held = 0;
        const int rounds = 7, perRound = 12;
        for (int r = 0; r < rounds; ++r)
            for (int turn = 0; turn < 2; ++turn) {
                const bool mine = (turn == 0) == (r % 2 == 0);
                for (int k = 0; k < perRound; ++k) {
                    if (mine) {
                        ++sends;
                        held += wire->GSOWSend(buffer.data(), 0) == KV_BB_SUCCESS;
                        Measure(TakeEdges(), plan, bitNs, ours);
                    } else {
                        reference.Send(plan);
                        Measure(TakeEdges(), plan, bitNs, theirs);
                    }
                    // A pause as long as the pattern: the real-time thread leaves the processor to others.
                    const timespec pause{0, static_cast<long>(i2cdev::WireDurationNs(kEntry.size(), rate))};
                    nanosleep(&pause, nullptr);
                }
            }
        // Settles what the receivers have: a pin change ends the last pattern.
        gpio->GPIOSetDirection(32, 0);
        gpio->GPIOSetDirection(32, 1);

        int good = 0, other = 0, refused = 0;
        const std::string trace = bench.Trace("ours.trace");
        CountWire(trace.substr(traced), "WIRE value=" + std::to_string(rate) + " bits=128 data=" + Hex(kEntry), good, other,
                  refused);
        traced = trace.size();
        if (good != held || other) {
            std::printf("  %d patterns answered as sent, %d read as sent, %d read otherwise\n", held, good, other);
            ++wrong;
        }
        const double p99 = Percentile(ours.errorsNs, 0.99), worst = Percentile(ours.errorsNs, 1.0);
        const double refP99 = Percentile(theirs.errorsNs, 0.99), refWorst = Percentile(theirs.errorsNs, 1.0);
        char left[64], right[40];
        std::snprintf(left, sizeof left, "%6.1f / %7.1f us, %3d of %3d cut, %d/%d", p99 / 1000, worst / 1000, ours.cut,
                      ours.attempts, held, sends);
        std::snprintf(right, sizeof right, "%6.1f / %7.1f us", refP99 / 1000, refWorst / 1000);
        std::printf("%6d | %-42s | %-22s | %.2f\n", rate, left, right, refP99 > 0 ? p99 / refP99 : 0.0);
        if (rate == 16000) {
            const double goal = bitNs / 10.0;
            goalMet = p99 <= goal && held == sends;
            std::printf("goal at 16000 bit/s: p99 at most %.1f us (a tenth of a bit) and every pattern held: %s\n",
                        goal / 1000, goalMet ? "met" : "not met");
            std::printf("       max within the board's budget of %.1f us (a fifth of a bit): %s\n", bitNs / 5000.0,
                        worst <= bitNs / 5.0 ? "yes" : "no, those attempts were cut and sent again");
        }
    }
    disconnect(board);
    if (wrong) std::printf("a pattern answered as sent was not read as sent\n");
    return wrong ? 1 : 0;
}
