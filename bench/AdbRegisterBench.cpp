// Register reads per second through CADBI2CModule on a virtual device,
// against the round trips of a raw persistent shell to the same device: a
// small client of the adb server's socket written here (TCP_NODELAY, and
// TCP_QUICKACK after every read, so that it never waits on the server's
// Nagle algorithm), typing the same read command line into a root shell in
// the driver's folder and waiting for the same prompt. Then whole process
// against whole process: `omniburn-cli reg-read` on the device as Hublane's
// board (Droidpipe alone in Hublane.ini) against `adb shell` typing the
// same read as root. Both run in turns in one run; every value read, by
// either, is compared with what the chip holds.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "droidpipe/ADBI2CModule.h"
#include "shared/KVResult.h"
#include "shared/common/TextConvert.h"
#include "tests/fixtures/virtual-android/AdbHost.h"
#include "tests/fixtures/virtual-android/VirtualDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned char SLAVE = 0x40;
constexpr int ROUNDS = 9, READS = 150, PROCESS_ROUNDS = 11, PROCESSES = 10;
constexpr double GOAL_RATIO = 0.8, GOAL_RATE = 300, GOAL_PROCESS = 1.5;

// The reference: one shell on the server's socket, shell protocol v2.
class RawShell {
public:
    ~RawShell() {
        if (m_socket >= 0) close(m_socket);
    }
    bool Open(int port, const std::string& serial) {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_socket, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) return false;
        const int on = 1;
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (!Request("host:transport:" + serial) || !Request("shell,v2,pty:")) return false;
        std::string reply;
        // The first prompt, then root in the driver's folder with a prompt no output holds.
        return Until("$ ", reply) && Line("su", "# ", reply) && Line("cd /sys/kernel/debug/kv-regmap", "# ", reply) &&
               Line("PS1='<raw>''# '", "<raw># ", reply);
    }
    // Types the line and collects the reply up to `prompt`, which ends it.
    bool Line(const std::string& line, const std::string& prompt, std::string& reply) {
        std::string packet(5, '\0');
        const std::string data = line + "\n";
        for (int i = 0; i < 4; ++i) packet[1 + i] = static_cast<char>((data.size() >> (8 * i)) & 0xff);
        packet += data;
        return send(m_socket, packet.data(), packet.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet.size()) &&
               Until(prompt, reply);
    }

private:
    bool Request(const std::string& text) {
        char head[8];
        std::snprintf(head, sizeof head, "%04zx", text.size());
        const std::string request = head + text;
        if (send(m_socket, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
        char status[4];
        return Exactly(status, 4) && std::memcmp(status, "OKAY", 4) == 0;
    }
    bool Exactly(char* buffer, size_t size) {
        for (size_t at = 0; at < size;) {
            const ssize_t n = recv(m_socket, buffer + at, size - at, 0);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    bool Until(const std::string& prompt, std::string& reply) {
        reply.clear();
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            while (m_packets.size() >= 5) {
                uint32_t length = 0;
                std::memcpy(&length, m_packets.data() + 1, 4);
                if (m_packets.size() < 5 + length) break;
                if (m_packets[0] == 1 || m_packets[0] == 2) reply.append(m_packets, 5, length);
                m_packets.erase(0, 5 + length);
            }
            if (reply.size() >= prompt.size() && reply.compare(reply.size() - prompt.size(), prompt.size(), prompt) == 0)
                return true;
            if (Clock::now() > deadline) return false;
            char piece[4096];
            const ssize_t n = recv(m_socket, piece, sizeof piece, 0);
            if (n <= 0) return false;
            const int on = 1;
            setsockopt(m_socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
            m_packets.append(piece, static_cast<size_t>(n));
        }
    }

    int m_socket = -1;
    std::string m_packets;
};

std::string ReadLine(unsigned reg) {
    return "echo " + std::to_string(reg) + " > '0-0040/reg_addr'; echo 1 > '0-0040/size'; cat '0-0040/data'";
}

// The byte after "\r\n0x" in a raw reply, or -1.
int RawValue(const std::string& reply) {
    const size_t at = reply.find("\r\n0x");
    return at == std::string::npos ? -1 : static_cast<int>(std::strtoul(reply.substr(at + 4, 2).c_str(), nullptr, 16));
}

}  // namespace

int main() {
    vandroid::AdbHost host;
    vandroid::VirtualDevice device;
    if (!host.Start() || !device.Start() || !host.Connect(device.Serial())) {
        std::fprintf(stderr, "adb_register_bench: no virtual device: %s%s\n", host.Error().c_str(), device.Error().c_str());
        return 1;
    }
    // Droidpipe's shared objects (the device's lock) in the run's own folder.
    setenv("DROIDPIPE_SHM_DIR", (host.Home() + "/shm").c_str(), 1);

    // What the chip holds: a pattern, put there behind the driver's back before anything reads.
    uint8_t chip[256];
    {
        vandroid::DeviceModel& model = device.Model();
        std::lock_guard<std::mutex> lock(model.Mutex());
        vandroid::SlaveChip& slave = *model.Driver().Slaves()[0]->chip;
        for (unsigned reg = 0; reg < 256; ++reg) chip[reg] = static_cast<uint8_t>(reg * 37 + 11);
        slave.Write(SLAVE, 0, chip, sizeof chip);
        std::memset(chip, 0, sizeof chip);
        slave.Read(SLAVE, 0, chip, sizeof chip);
    }

    droidpipe::CADBI2CModule module(KVToWide(device.Serial()).c_str());
    RawShell raw;
    if (module.IsADBError() || module.ScanSlaveDevices() != KV_BB_SUCCESS || !raw.Open(host.ServerPort(), device.Serial())) {
        std::fprintf(stderr, "adb_register_bench: the shells did not set up\n");
        return 1;
    }

    int wrong = 0;
    std::string reply;
    const auto ours = [&](unsigned reg) {
        if (module.I2CGetByteData(0, SLAVE, static_cast<unsigned char>(reg)) != chip[reg]) ++wrong;
    };
    const auto reference = [&](unsigned reg) {
        if (!raw.Line(ReadLine(reg), "<raw># ", reply) || RawValue(reply) != chip[reg]) ++wrong;
    };
    for (unsigned reg = 0; reg < 10; ++reg) {
        ours(reg);
        reference(reg);
    }
    std::vector<double> ourRates, referenceRates;
    for (int round = 0; round < ROUNDS; ++round) {
        for (const bool mine : {round % 2 == 0, round % 2 != 0}) {
            const auto start = Clock::now();
            for (int i = 0; i < READS; ++i) {
                const unsigned reg = static_cast<unsigned>(round * READS + i) % 256;
                if (mine) ours(reg);
                else reference(reg);
            }
            const double rate = READS / std::chrono::duration<double>(Clock::now() - start).count();
            (mine ? ourRates : referenceRates).push_back(rate);
        }
    }
    const Figures a = FiguresOf(ourRates), b = FiguresOf(referenceRates);
    const double ratio = a.median / b.median;
    const bool met = ratio >= GOAL_RATIO && a.median >= GOAL_RATE;
    std::printf("register reads through CADBI2CModule:      %7.1f per second (min %.1f, max %.1f; median of %d)\n",
                a.median, a.min, a.max, ROUNDS);
    std::printf("round trips of a raw shell without stall:  %7.1f per second (min %.1f, max %.1f; median of %d)\n",
                b.median, b.min, b.max, ROUNDS);
    std::printf("ratio: %.2f; goal: at least %.2f and %.0f reads per second: %s\n", ratio, GOAL_RATIO, GOAL_RATE,
                met ? "met" : "NOT met");

    // One read per process: omniburn-cli connects the board (device list,
    // three shells, discovery, the connection count) and lets it go again.
    const std::string hublane = host.Home() + "/Hublane.ini";
    if (std::FILE* file = std::fopen(hublane.c_str(), "w")) {
        std::fprintf(file, "[Main]\nBoardLibraries=%s/libDroidpipe.so\nLog=hublane.log\n", OMNIBURN_BIN_DIR);
        std::fclose(file);
    }
    setenv("HUBLANE_CONFIG", hublane.c_str(), 1);
    const auto process = [&](bool omniburn, unsigned reg) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x", reg);
        const std::vector<std::string> argv =
            omniburn ? std::vector<std::string>{OMNIBURN_BIN_DIR "/omniburn-cli", "reg-read", "0x40", text}
                     : std::vector<std::string>{"adb", "-s", device.Serial(), "shell",
                                                "su -c \"cd /sys/kernel/debug/kv-regmap && " + ReadLine(reg) + "\""};
        const vandroid::CommandResult r = vandroid::RunProgram(argv, std::chrono::seconds(10));
        const size_t at = r.output.find("0x");
        if (r.status != 0 || at == std::string::npos ||
            std::strtoul(r.output.substr(at + 2, 2).c_str(), nullptr, 16) != chip[reg])
            ++wrong;
    };
    process(true, 0);
    process(false, 0);
    std::vector<double> cliTimes, adbTimes;
    for (int round = 0; round < PROCESS_ROUNDS; ++round) {
        for (const bool mine : {round % 2 == 0, round % 2 != 0}) {
            const auto start = Clock::now();
            for (int i = 0; i < PROCESSES; ++i) process(mine, static_cast<unsigned>(round * PROCESSES + i) % 256);
            (mine ? cliTimes : adbTimes).push_back(std::chrono::duration<double>(Clock::now() - start).count() / PROCESSES);
        }
    }
    const Figures c = FiguresOf(cliTimes), d = FiguresOf(adbTimes);
    PrintFigures("omniburn-cli reg-read, one read each", c, PROCESS_ROUNDS);
    PrintFigures("adb shell su -c the same read", d, PROCESS_ROUNDS);
    std::printf("ratio: %.2f; goal: at most %.1f: %s\n", c.median / d.median, GOAL_PROCESS,
                c.median / d.median <= GOAL_PROCESS ? "met" : "NOT met");
    if (wrong) std::printf("%d reads returned a value other than the chip's\n", wrong);
    return wrong ? 1 : 0;
}
