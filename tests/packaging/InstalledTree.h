#pragma once
// An installation made for one test: `cmake --install` of this build into a
// fresh prefix, a home folder of its own, and programs run from there as a
// user would run them, with nothing of the build's environment (no
// LD_LIBRARY_PATH, no HUBLANE_CONFIG or BENCHSIM_CONFIG).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

extern char** environ;

using Environment = std::map<std::string, std::string>;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The variables of this process, for tools that build (compiler cache, ...).
inline Environment InheritedEnvironment() {
    Environment variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    return variables;
}

// Starts argv[0] (searched in the PATH of `env`) with exactly `env`, its
// output into the files `out` and `err`; -1 when it cannot be started.
inline pid_t StartProgram(const std::vector<std::string>& args, const Environment& env, const std::string& cwd,
                          const std::string& out, const std::string& err) {
    std::vector<std::string> argStrings(args);
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawnp searches this process's PATH: resolve through the child's.
    std::string program = args.at(0);
    if (program.find('/') == std::string::npos && env.count("PATH")) {
        const std::string& path = env.at("PATH");
        for (size_t start = 0; start <= path.size();) {
            size_t end = path.find(':', start);
            if (end == std::string::npos) end = path.size();
            const std::string candidate = path.substr(start, end - start) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                program = candidate;
                break;
            }
            start = end + 1;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that Stop ends whatever it started.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Ends a started program and everything in its process group, and reaps it.
inline void StopProgram(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            kill(-pid, SIGKILL);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Runs a program to its end.
inline RunResult RunProgram(const std::vector<std::string>& args, const Environment& env, const std::string& cwd = "") {
    TempDir outputs;
    RunResult result;
    const pid_t pid = StartProgram(args, env, cwd, outputs.File("out"), outputs.File("err"));
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = TempDir::Read(outputs.File("out"));
    result.err = TempDir::Read(outputs.File("err"));
    return result;
}

// The products of a product list folder, as `products` should print them:
// the INI files' names without ".ini", sorted without regard to letter case.
inline std::string ProductsIn(const std::string& productList) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(productList)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ini") == 0) names.push_back(name.substr(0, name.size() - 4));
    }
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    return listing;
}

// An adb server address where nothing answers (nothing listens on port 1).
inline constexpr const char* kNoAdbServer = "tcp:127.0.0.1:1";

class InstalledTree : public ::testing::Test {
protected:
    void SetUp() override {
        prefix = dir.File("prefix");
        home = dir.File("home");
        std::filesystem::create_directories(home);
        const RunResult install =
            RunProgram({CMAKE_COMMAND, "--install", OMNIBURN_BUILD_DIR, "--prefix", prefix}, InheritedEnvironment());
        ASSERT_EQ(install.status, 0) << install.out << install.err;
    }

    // What a user's shell gives a program: a PATH with the installation's
    // programs, a home, nothing else; and an adb server address where none
    // answers, so that Droidpipe, which the installed boards list asks
    // before the bench, finds no device and starts no server.
    Environment UserEnvironment() const {
        return {{"PATH", prefix + "/bin:/usr/bin:/bin"}, {"HOME", home}, {"ADB_SERVER_SOCKET", kNoAdbServer}};
    }

    RunResult Installed(const std::string& program, std::vector<std::string> args, Environment env = {}) const {
        Environment full = UserEnvironment();
        for (const auto& [k, v] : env) full[k] = v;
        args.insert(args.begin(), prefix + "/bin/" + program);
        return RunProgram(args, full, home);
    }
    RunResult Cli(std::vector<std::string> args, Environment env = {}) const {
        return Installed("omniburn-cli", std::move(args), std::move(env));
    }

    // A settings file in the user's settings folder ~/.config/omniburn.
    void UserSettings(const std::string& name, const std::string& content) const {
        dir.Write("home/.config/omniburn/" + name, content);
    }

    std::string DataFolder() const { return home + "/.local/share/omniburn"; }
    std::string StateFolder() const { return home + "/.local/state/omniburn"; }
    std::string Sample(const std::string& name) const { return DataFolder() + "/workspace/samples/" + name; }

    TempDir dir;
    std::string prefix;
    std::string home;
};
