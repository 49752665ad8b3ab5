// Program and Verify of the demo's 912x sample as the operator runs them,
// omniburn-cli against the simulated bench, whole process against whole
// process:
//  - the sample as .bin, .hex and .qmf (the same bytes), interleaved, on a
//    bench that takes no time: each format against the .bin (goal: within
//    1.05x);
//  - each format once with Timing=wire: the wall time against the bus time
//    the bus trace adds up (goal: within 1.1x), and the processor time the
//    Program spends waiting for the wire (its processor time less that of
//    the same Program on a bench that takes no time) against its wall time
//    (goal: at most 1 %);
//  - the 4631's Read ID that switches the chip (a second without supply):
//    its processor time (goal: below 50 ms for the whole process), against
//    one that finds the chip switched.
// Every run's output is checked: the status lines, and the chip's cells in
// its state file against the sample.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
const std::string kBin = OMNIBURN_BIN_DIR;
const std::string kSamples = kBin + "/workspace/samples";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "program_verify_bench: %s\n", why.c_str());
    std::exit(1);
}

struct SRun {
    double wall = 0;  // seconds
    double cpu = 0;   // user and system seconds of the process
    std::string out;
};

double CpuOf(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// omniburn-cli with these arguments in `folder`, on the workspace there,
// standard output kept; it must exit 0.
SRun Cli(const std::string& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {kBin + "/omniburn-cli", "-w", folder + "/workspace"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string out = folder + "/out.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    SRun run;
    const Clock::time_point start = Clock::now();
    pid_t pid;
    int status = 0;
    rusage usage{};
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid) Fail("omniburn-cli did not run");
    run.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = CpuOf(usage);
    run.out = Read(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(arguments[3] + " failed: " + run.out);
    return run;
}

// A bench of one board with `chip`, fresh, whose [Main] adds `main`.
void Bench(const std::string& folder, const std::string& main, const std::string& chip) {
    std::filesystem::remove(folder + "/chip.state");
    std::filesystem::remove(folder + "/chip.trace");
    std::ofstream(folder + "/Benchsim.ini") << "[Main]\nBoardCount=1\nLog=bench.log\n" << main << "[Board0]\nChip=" << chip
                                            << "\nState=chip.state\nTrace=chip.trace\n";
}

// The sample in the chip's cells: block 0 of the OTP memory.
void CheckChip(const std::string& folder, const std::string& sample) {
    const std::string state = Read(folder + "/chip.state");
    if (state.size() < 128 + sample.size() || state.compare(128, sample.size(), sample) != 0)
        Fail("the chip does not hold the sample");
}

// Program, then Verify, of the sample in `format`: the Program's run and the wall time of both.
std::pair<SRun, double> ProgramAndVerify(const std::string& folder, const std::string& format, const std::string& sample) {
    const std::string file = kSamples + "/AC912x." + format;
    const SRun program = Cli(folder, {"program", "-p", "AC912x OTP", "-f", file});
    if (program.out != "Program successfully\n") Fail("program ." + format + ": " + program.out);
    const SRun verify = Cli(folder, {"verify", "-p", "AC912x OTP", "-f", file});
    if (verify.out != "Verify successfully\n") Fail("verify ." + format + ": " + verify.out);
    CheckChip(folder, sample);
    return {program, program.wall + verify.wall};
}

// The wire time the trace's time stamps add up to.
double BusTime(const std::string& folder) {
    std::ifstream in(folder + "/chip.trace");
    double total = 0;
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find(" wire="); at != std::string::npos) total += std::stod(line.substr(at + 6));
    return total;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* Met(bool met) { return met ? "met" : "NOT met"; }

}  // namespace

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "program-verify-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    std::ofstream(folder + "/Hublane.ini") << "[Main]\nBoardLibraries=" << kBin << "/libBenchsim.so\nLog=hublane.log\n";
    setenv("HUBLANE_CONFIG", (folder + "/Hublane.ini").c_str(), 1);
    setenv("BENCHSIM_CONFIG", (folder + "/Benchsim.ini").c_str(), 1);
    // The demo's products and plug-ins in a workspace of the run's own: Read ID writes to its product file.
    std::filesystem::create_directories(folder + "/workspace/ProductList");
    for (const auto& entry : std::filesystem::directory_iterator(kBin + "/workspace/ProductList"))
        std::filesystem::copy_file(entry.path(), folder + "/workspace/ProductList/" + entry.path().filename().string());
    for (const char* library : {"libFusemill.so", "libLivemend.so"})
        std::filesystem::create_symlink(kBin + "/workspace/" + library, folder + "/workspace/" + library);
    const std::string sample = Read(kSamples + "/AC912x.bin");
    if (sample.empty()) Fail("no sample " + kSamples + "/AC912x.bin");
    const std::vector<std::string> formats = {"bin", "hex", "qmf"};

    std::printf("Program + Verify of the 912x sample (%zu bytes), omniburn-cli on the simulated bench\n", sample.size());
    std::vector<std::vector<double>> times(formats.size()), programCpu(formats.size());
    for (int round = 0; round < kRounds; ++round)
        for (size_t f = 0; f < formats.size(); ++f) {
            // Time stamps as under Timing=wire, so that only the waiting differs.
            Bench(folder, "TraceTime=1\n", "912x");
            const auto [program, wall] = ProgramAndVerify(folder, formats[f], sample);
            times[f].push_back(wall);
            programCpu[f].push_back(program.cpu);
        }
    const double reference = Median(times[0]);
    std::printf("no wire time, median of %d interleaved rounds (min-max):\n", kRounds);
    for (size_t f = 0; f < formats.size(); ++f) {
        const double ours = Median(times[f]);
        std::printf("  .%s %7.3f s (%.3f-%.3f)  against .bin %7.3f s  ratio %.3f (goal <= 1.05) %s\n",
                    formats[f].c_str(), ours, *std::min_element(times[f].begin(), times[f].end()),
                    *std::max_element(times[f].begin(), times[f].end()), reference, ours / reference,
                    Met(ours / reference <= 1.05));
    }

    std::printf("Timing=wire at 100 kHz, one run each:\n");
    std::vector<double> wired;
    for (const std::string& format : formats) {
        Bench(folder, "Timing=wire\nTraceTime=1\n", "912x");
        const auto [program, wall] = ProgramAndVerify(folder, format, sample);
        const double bus = BusTime(folder);
        wired.push_back(wall);
        std::printf("  .%s wall %6.2f s  against the trace's bus time %6.2f s  ratio %.3f (goal <= 1.1) %s\n",
                    format.c_str(), wall, bus, wall / bus, Met(wall / bus <= 1.1));
        const size_t f = &format - formats.data();
        const double untimed = Median(programCpu[f]), waiting = std::max(0.0, program.cpu - untimed);
        std::printf("  .%s Program %6.2f s wall, %4.0f ms processor against %3.0f ms without wire time: %3.0f ms "
                    "waiting, %.2f %% of the wall (goal <= 1 %%) %s\n",
                    format.c_str(), program.wall, program.cpu * 1e3, untimed * 1e3, waiting * 1e3,
                    100 * waiting / program.wall, Met(waiting <= 0.01 * program.wall));
    }
    for (size_t f = 1; f < formats.size(); ++f)
        std::printf("  .%s against .bin: ratio %.3f (goal <= 1.05) %s\n", formats[f].c_str(), wired[f] / wired[0],
                    Met(wired[f] / wired[0] <= 1.05));

    // The 4631's Read ID: switching the chip (a fresh one) against finding it switched.
    Bench(folder, "", "4631-online");
    const SRun switching = Cli(folder, {"read-id", "-p", "PM4631 Online"});
    const SRun switched = Cli(folder, {"read-id", "-p", "PM4631 Online"});
    for (const SRun* run : {&switching, &switched})
        if (run->out.rfind("Read ID successfully\n", 0) != 0) Fail("read-id: " + run->out);
    std::printf("PM4631 Online Read ID, whole process: switching %.2f s wall, %.0f ms processor "
                "(goal < 50 ms while the wall stays ~1 s) %s\n",
                switching.wall, switching.cpu * 1e3, Met(switching.cpu < 0.05 && switching.wall >= 1.0));
    std::printf("  against one that finds the chip switched: %.2f s wall, %.0f ms processor; the switch itself "
                "%.2f s, %.0f ms\n",
                switched.wall, switched.cpu * 1e3, switching.wall - switched.wall, (switching.cpu - switched.cpu) * 1e3);
    std::filesystem::remove_all(folder);
    return 0;
}
