// Gang programming: the demo's 912x sample programmed on four simulated 912x
// boards at once against the same program on one board, whole omniburn-cli
// process against whole process, in turns, on a bench whose calls take
// their wire time. Every run starts from factory-fresh chips, and every
// chip must end up exactly as the one-board run left its chip.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchFigures.h"
#include "tests/support/ProcessRun.h"

namespace fs = std::filesystem;

namespace {

const std::string kBin = OMNIBURN_BIN_DIR;
// The gang run's expected summary spells this count out as "4 passed, 0 failed", so the two change
// together.
constexpr int kBoards = 4;
constexpr int kRounds = 5;

// A file that can't be opened reads as an empty string, which the run check below counts as a
// missing chip state.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text is on disk before a child
// process starts.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("omniburn-gang-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const auto file = [&](const std::string& name) { return (dir / name).string(); };
    Write(file("Hublane.ini"), "[Main]\nBoardLibraries=" + kBin + "/libBenchsim.so\nLog=hublane.log\n");
    std::string bench = "[Main]\nBoardCount=" + std::to_string(kBoards) + "\nLog=bench.log\nTiming=wire\n";
    // These state names must match the ones the run lambda removes and reads back.
    for (int b = 0; b < kBoards; ++b)
        bench += "[Board" + std::to_string(b) + "]\nChip=912x\nState=board" + std::to_string(b) + ".state\n";
    Write(file("Benchsim.ini"), bench);
    const std::map<std::string, std::string> env = {{"HUBLANE_CONFIG", file("Hublane.ini")},
                                                    {"BENCHSIM_CONFIG", file("Benchsim.ini")},
                                                    {"OMNIBURN_RECORDS_FILE", file("records.sqlite")}};
    // The empty string at index 4 is the slot for the --board value, filled in for each run;
    // inserting an argument before it shifts that index.
    const std::vector<std::string> program = {kBin + "/omniburn-cli", "-w", kBin + "/workspace", "--board", "",
                                              "program", "-p", "AC912x OTP", "-f",
                                              kBin + "/workspace/samples/AC912x.qmf"};
    std::string programmed;  // a chip's state after the one-board Program
    int wrong = 0;
    const auto run = [&](const std::string& boards, int count, const std::string& summary) {
        // All four states go, even before a one-board run, since the gang run before it left chips
        // programmed. Removing an absent file is no error.
        for (int b = 0; b < kBoards; ++b) fs::remove(file("board" + std::to_string(b) + ".state"));
        std::vector<std::string> args = program;
        args[4] = boards;
        const ProcessRun r = RunProcess(args, env, file("out.txt"), file("err.txt"));
        const std::string out = Read(file("out.txt"));
        // The summary must be the very end of the output. The size test comes first because the
        // subtraction is unsigned: 3 bytes of output less a 21-byte summary would wrap around.
        bool right = r.status == 0 && out.size() >= summary.size() &&
                     out.compare(out.size() - summary.size(), summary.size(), summary) == 0;
        for (int b = 0; right && b < count; ++b) {
            const std::string state = Read(file("board" + std::to_string(b) + ".state"));
            // Set once, by the first run whose summary is right; later one-board runs are compared
            // with it too.
            if (programmed.empty()) programmed = state;
            right = !state.empty() && state == programmed;
        }
        if (!right) {
            ++wrong;
            std::fprintf(stderr, "gang_bench: wrong output of --board %s (exit %d):\n%s%s", boards.c_str(), r.status,
                         out.c_str(), Read(file("err.txt")).c_str());
        }
        // A wrong run still returns its time, so both lists keep one entry per round; the count of
        // wrong runs decides the exit code.
        return r.seconds;
    };
    std::vector<double> one, gang;
    for (int round = 0; round < kRounds; ++round) {
        one.push_back(run("0", 1, "Program successfully\n"));
        // With four boards the range is "0-3".
        gang.push_back(run("0-" + std::to_string(kBoards - 1), kBoards, "4 passed, 0 failed\n"));
    }
    fs::remove_all(dir);

    const Figures ours = FiguresOf(gang), reference = FiguresOf(one);
    std::printf("912x Program, bench at wire time, whole omniburn-cli processes\n");
    PrintFigures("gang of 4 boards (ours):", ours, gang.size());
    PrintFigures("one board (reference):", reference, one.size());
    // Medians of 10 s and 12 s give 1.20, still met; four boards in sequence would come near 4. A
    // missed goal is only printed and leaves the exit code alone.
    const double ratio = ours.median / reference.median;
    std::printf("ratio %.2f, goal at most 1.20: %s\n", ratio, ratio <= 1.20 ? "met" : "NOT met");
    return wrong ? 1 : 0;
}
