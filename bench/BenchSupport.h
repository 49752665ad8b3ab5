#pragma once
// What every benchmark here shares: whole processes run without a shell
// and measured with their peak memory, the median of interleaved rounds
// with min and max, files compared byte for byte, and the one line per
// case that says ours, the reference, the ratio, the goal and whether it is
// met. A wrong output ends the benchmark with a non-zero status; a missed
// goal does not.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct Sample {
    double seconds = 0;
    double peakMiB = 0;  // the process's peak resident size
};

// Ends the benchmark: an output was wrong or a step could not run.
[[noreturn]] inline void Fail(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("benchmark failed: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    std::exit(1);
}

// A child's peak resident size as the kernel reports it includes the peak
// of the process it was started from (the spawn shares or copies that
// memory until exec). So processes are started by a runner forked while the
// benchmark is still small, which then stays small.
class Runner {
public:
    // Call first thing in main, before the benchmark grows.
    static void Start() {
        int requests[2], answers[2];
        if (pipe(requests) != 0 || pipe(answers) != 0) Fail("no pipe for the runner");
        const pid_t pid = fork();
        if (pid < 0) Fail("no runner");
        if (pid == 0) {
            close(requests[1]);
            close(answers[0]);
            Serve(requests[0], answers[1]);
            _exit(0);
        }
        close(requests[0]);
        close(answers[1]);
        Instance() = {requests[1], answers[0]};
    }

    // Runs a program by its argument vector, standard output into `output`,
    // standard error discarded: the time from spawn to exit (and to the end
    // of an fsync of `flush` after it, when that is not empty), the peak
    // resident size, the exit status (-1 after a signal or a failed flush).
    static Sample Run(const std::vector<std::string>& arguments, const std::string& output, const std::string& flush,
                      int& status) {
        const Channel& channel = Instance();
        if (channel.requests < 0) Fail("Runner::Start was not called");
        std::string request;
        for (const std::string& text : arguments) request += text + '\0';
        request += '\0' + output + '\0' + flush + '\0';
        const uint32_t size = uint32_t(request.size());
        if (!WriteAll(channel.requests, &size, sizeof size) || !WriteAll(channel.requests, request.data(), size))
            Fail("the runner is gone");
        Answer answer{};
        if (!ReadAll(channel.answers, &answer, sizeof answer)) Fail("the runner is gone");
        status = answer.status;
        return answer.sample;
    }

private:
    struct Channel {
        int requests = -1, answers = -1;
    };
    struct Answer {
        Sample sample;
        int status;
    };

    static Channel& Instance() {
        static Channel channel;
        return channel;
    }

    static bool WriteAll(int fd, const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            const ssize_t done = write(fd, p, n);
            if (done <= 0) return false;
            p += done;
            n -= size_t(done);
        }
        return true;
    }

    static bool ReadAll(int fd, void* data, size_t n) {
        char* p = static_cast<char*>(data);
        while (n > 0) {
            const ssize_t done = read(fd, p, n);
            if (done <= 0) return false;
            p += done;
            n -= size_t(done);
        }
        return true;
    }

    // Requests: the arguments, each ending in a zero byte, an empty one, the
    // output path and the path to flush, each ending in a zero byte.
    [[noreturn]] static void Serve(int requests, int answers) {
        for (;;) {
            uint32_t size = 0;
            if (!ReadAll(requests, &size, sizeof size)) _exit(0);
            std::string request(size, '\0');
            if (!ReadAll(requests, request.data(), size)) _exit(0);
            std::vector<std::string> texts;
            for (size_t at = 0; at < request.size();) {
                const size_t end = request.find('\0', at);
                texts.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            const std::string flush = texts.back();
            texts.pop_back();
            const std::string output = texts.back();
            texts.pop_back();
            texts.pop_back();  // the empty one
            std::vector<char*> argv;
            for (std::string& text : texts) argv.push_back(text.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
            Answer answer{};
            answer.status = -1;
            const auto start = std::chrono::steady_clock::now();
            pid_t pid = 0;
            if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
                int status = 0;
                struct rusage usage {};
                if (wait4(pid, &status, 0, &usage) == pid) {
                    answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    if (!flush.empty()) {
                        const int fd = open(flush.c_str(), O_RDONLY | O_CLOEXEC);
                        if (fd < 0 || fsync(fd) != 0) answer.status = -1;
                        if (fd >= 0) close(fd);
                    }
                    answer.sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    answer.sample.peakMiB = double(usage.ru_maxrss) / 1024;  // KiB on Linux
                }
            }
            posix_spawn_file_actions_destroy(&actions);
            if (!WriteAll(answers, &answer, sizeof answer)) _exit(0);
        }
    }
};

// Runs a program through the runner, standard output into `output` (or
// discarded). Fails the benchmark unless it exits with 0.
inline Sample RunProcess(const std::vector<std::string>& arguments, const std::string& output = "/dev/null") {
    int status = -1;
    const Sample sample = Runner::Run(arguments, output, "", status);
    if (status != 0) {
        std::string line;
        for (const std::string& argument : arguments) line += argument + " ";
        Fail("%sexited with status %d", line.c_str(), status);
    }
    return sample;
}

// RunProcess for a run that must end with `expected` (a dry run refused by
// the chip's memory map ends with 3).
inline Sample RunProcessEnding(const std::vector<std::string>& arguments, const std::string& output, int expected) {
    int status = -1;
    const Sample sample = Runner::Run(arguments, output, "", status);
    if (status != expected) Fail("%s exited with status %d, not %d", arguments[0].c_str(), status, expected);
    return sample;
}

// RunProcess for a program that writes the file `written` but, unlike
// ours, does not flush it to the disk: the fsync follows the exit inside
// the measured time, so that both sides leave the same durable file.
inline Sample RunProcessFlushed(const std::vector<std::string>& arguments, const std::string& written) {
    int status = -1;
    const Sample sample = Runner::Run(arguments, "/dev/null", written, status);
    if (status != 0) Fail("%s exited with status %d or its output could not be flushed", arguments[0].c_str(), status);
    return sample;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    in.seekg(0, std::ios::end);
    bytes.resize(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Fail("cannot write %s", path.c_str());
}

// Fails the benchmark when the file does not hold exactly `expected`.
inline void ExpectFile(const std::string& path, const std::string& expected, const char* what) {
    if (ReadFile(path) != expected) Fail("%s: %s does not hold the expected bytes", what, path.c_str());
}

struct Stats {
    double median = 0, min = 0, max = 0;
};

inline Stats Summarize(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    Stats stats;
    stats.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    stats.min = values.front();
    stats.max = values.back();
    return stats;
}

// Both sides of one case over the rounds.
struct Pair {
    std::vector<Sample> ours, reference;
};

// `rounds` rounds of one run of each arm, the order turned by one arm each
// round, so that a machine that gets busier slows every arm alike. Each arm
// runs once more first, unmeasured, to fill the page cache.
inline std::vector<std::vector<Sample>> InterleaveArms(int rounds, const std::vector<std::function<Sample()>>& arms) {
    std::vector<std::vector<Sample>> samples(arms.size());
    for (const auto& arm : arms) arm();
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < arms.size(); ++k) {
            const size_t arm = (k + size_t(round)) % arms.size();
            samples[arm].push_back(arms[arm]());
        }
    return samples;
}

template <typename Ours, typename Reference>
Pair Interleave(int rounds, Ours&& ours, Reference&& reference) {
    auto samples = InterleaveArms(rounds, {ours, reference});
    return {samples[0], samples[1]};
}

inline std::vector<double> Seconds(const std::vector<Sample>& samples) {
    std::vector<double> values;
    for (const Sample& s : samples) values.push_back(s.seconds);
    return values;
}

inline std::vector<double> Peaks(const std::vector<Sample>& samples) {
    std::vector<double> values;
    for (const Sample& s : samples) values.push_back(s.peakMiB);
    return values;
}

// One line: the case, ours and the reference as median (min-max), the ratio
// of the medians, the goal and whether it is met.
inline void Line(const std::string& what, const char* unit, const Stats& ours, const std::string& reference,
                 const Stats& theirs, const std::string& goal, bool met) {
    const double ratio = ours.median / theirs.median;
    std::printf("%-34s ours %8.3f %s (%.3f-%.3f)  %s %8.3f %s (%.3f-%.3f)  ratio %5.2f  %s\n", what.c_str(),
                ours.median, unit, ours.min, ours.max, reference.c_str(), theirs.median, unit, theirs.min, theirs.max,
                ratio, goal.empty() ? "no goal" : (goal + (met ? "  met" : "  NOT MET")).c_str());
    std::fflush(stdout);
}

// The goal on the ratio of the medians (<= 0 for none).
inline void Line(const std::string& what, const char* unit, const Stats& ours, const std::string& reference,
                 const Stats& theirs, double goal) {
    char text[32] = "";
    if (goal > 0) std::snprintf(text, sizeof text, "goal <= %.2f", goal);
    Line(what, unit, ours, reference, theirs, text, ours.median / theirs.median <= goal);
}

inline void TimeLine(const std::string& what, const Pair& pair, const std::string& reference, double goal) {
    Line(what + "  time", "s", Summarize(Seconds(pair.ours)), reference, Summarize(Seconds(pair.reference)), goal);
}

inline void PeakLine(const std::string& what, const Pair& pair, const std::string& reference, double goal) {
    Line(what + "  peak", "MiB", Summarize(Peaks(pair.ours)), reference, Summarize(Peaks(pair.reference)), goal);
}

// The machine's load when the benchmark starts, for the reader of its figures.
inline void PrintLoad() {
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %.2f %.2f %.2f on %ld processors\n", load[0], load[1], load[2],
                    sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace bench
