// The cost of a serial number per chip: the demo's 912x sample programmed by
// whole omniburn-cli processes on a simulated 912x (calls without wire time,
// no page-program delay), in turns: the product without [Serial] (the
// reference), the same product numbered from the station's records file,
// and numbered from a line's private PostgreSQL server in blocks of 100
// (durable: fsync on; its schema made beforehand, as a line sets its server
// up before the first chip). Each run programs a factory-fresh chip; each chip
// must hold the sample with, when numbered, its own serial and the CRC word
// made anew over it. The station pool's cost is the difference of the
// medians; the line's is amortised, the difference of the means over runs
// that include its reservations.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/ProcessRun.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = OMNIBURN_BIN_DIR;
constexpr int kRuns = 100;  // of each side: a line's station reserves once in them
constexpr uint32_t kSerialAddress = 0x1F00;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

uint32_t Crc32(const std::string& data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(static_cast<uint8_t>(data[i])) << 24;
        for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

double Mean(const std::vector<double>& values) {
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("omniburn-serial-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "ws" / "ProductList");
    const auto file = [&](const std::string& name) { return (dir / name).string(); };
    PostgresServer server(PostgresServer::Options{.durable = true});
    server.CreateDatabase("line");

    // The demo's product, without its page delay; then numbered twice.
    std::string product = Read(kBin + "/workspace/ProductList/AC912x OTP.ini");
    const size_t delay = product.find("WriteDelay=");
    if (delay == std::string::npos) {
        std::fprintf(stderr, "serial_bench: the demo product has no WriteDelay\n");
        return 1;
    }
    product.replace(delay, product.find('\n', delay) - delay, "WriteDelay=0");
    const std::string serial = "\n[Serial]\nAddress=0x1F00\nLength=8\nFormat=ascii-dec\nPrefix=SN\nFirst=1\nLast=999999\n";
    Write(file("ws/ProductList/Plain.ini"), product);
    Write(file("ws/ProductList/Station.ini"), product + serial);
    Write(file("ws/ProductList/Line.ini"), product + serial + "Pool=line\nBlock=100\n");
    fs::create_symlink(kBin + "/workspace/libFusemill.so", file("ws/libFusemill.so"));
    Write(file("Hublane.ini"), "[Main]\nBoardLibraries=" + kBin + "/libBenchsim.so\nLog=hublane.log\n");
    Write(file("Benchsim.ini"), "[Main]\nBoardCount=1\nLog=bench.log\n[Board0]\nChip=912x\nState=chip.state\n");
    const std::map<std::string, std::string> env = {{"HUBLANE_CONFIG", file("Hublane.ini")},
                                                    {"BENCHSIM_CONFIG", file("Benchsim.ini")},
                                                    {"OMNIBURN_RECORDS_SERVER", server.Url("line")}};
    const std::string sample = Read(kBin + "/workspace/samples/AC912x.bin");
    // The line's server is set up once, before any station numbers a chip (its schema made by a first sync).
    if (RunProcess({kBin + "/omniburn-cli", "-w", file("ws"), "records", "sync"}, env, file("out.txt"),
                   file("err.txt"))
            .status != 0) {
        std::fprintf(stderr, "serial_bench: records sync failed: %s\n", Read(file("err.txt")).c_str());
        return 1;
    }

    int wrong = 0;
    int next[2] = {1, 1};  // the serial each pool gives next
    const auto run = [&](const std::string& name, int pool) {
        fs::remove(file("chip.state"));
        const ProcessRun r = RunProcess({kBin + "/omniburn-cli", "-w", file("ws"), "program", "-p", name, "-f",
                                         kBin + "/workspace/samples/AC912x.qmf"},
                                        env, file("out.txt"), file("err.txt"));
        const std::string out = Read(file("out.txt"));
        const std::string cells = Read(file("chip.state")).substr(128, 8192);
        std::string expected = sample;
        if (pool >= 0) {
            char text[16];
            std::snprintf(text, sizeof text, "SN%06d", next[pool]++);
            expected.replace(kSerialAddress, 8, text);
            const uint32_t crc = Crc32(expected, 8188);
            for (int i = 0; i < 4; ++i) expected[8188 + i] = char(crc >> (8 * i));
        }
        const bool right = r.status == 0 && out.size() >= 21 && out.substr(out.size() - 21) == "Program successfully\n" &&
                           cells == expected;
        if (!right) {
            ++wrong;
            std::fprintf(stderr, "serial_bench: wrong output of %s (exit %d):\n%s%s", name.c_str(), r.status,
                         out.c_str(), Read(file("err.txt")).c_str());
        }
        return r.seconds;
    };
    run("Plain", -1);  // unmeasured: the page cache, the records file
    std::vector<double> plain, station, line;
    for (int i = 0; i < kRuns; ++i) {
        // The order turns each round, so that no side always follows another.
        const int first = i % 3;
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0: plain.push_back(run("Plain", -1)); break;
            case 1: station.push_back(run("Station", 0)); break;
            case 2: line.push_back(run("Line", 1)); break;
            }
        }
    }
    const std::string blocks = server.Sql("SELECT count(*) FROM omniburn.serial_blocks", "line");
    fs::remove_all(dir);

    const Figures reference = FiguresOf(plain), ours = FiguresOf(station), lined = FiguresOf(line);
    std::printf("912x Program with and without a serial, whole omniburn-cli processes, %d runs each\n", kRuns);
    PrintFigures("without a serial (reference):", reference, plain.size());
    PrintFigures("station pool:", ours, station.size());
    PrintFigures("line pool (blocks of 100):", lined, line.size());
    const double stationCost = (ours.median - reference.median) * 1000;
    const double lineCost = (Mean(line) - Mean(plain)) * 1000;
    std::printf("station pool: %.2f ms per chip (difference of the medians), goal at most 1.00: %s\n", stationCost,
                stationCost <= 1.0 ? "met" : "NOT met");
    std::printf("line pool: %.2f ms per chip amortised (difference of the means, %s blocks reserved), goal at most "
                "5.00: %s\n",
                lineCost, blocks.c_str(), lineCost <= 5.0 ? "met" : "NOT met");
    return wrong ? 1 : 0;
}
