#pragma once
// Runs omniburn-cli (or another program) as its own process and collects
// what it printed. The tool's per-user settings (its start-up workspace)
// come from an empty folder, never from the account that runs the tests,
// unless `env` names an XDG_CONFIG_HOME of its own.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/ProcessRun.h"
#include "tests/support/TempDir.h"

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `env` with the settings folder the tool gets unless the test names one.
inline std::map<std::string, std::string> CliEnvironment(const std::map<std::string, std::string>& env,
                                                         const TempDir& settings) {
    std::map<std::string, std::string> variables{{"XDG_CONFIG_HOME", settings.File("config")}};
    for (const auto& [k, v] : env) variables[k] = v;
    return variables;
}

// `program` with `args`; `env` adds or replaces variables; `cwd` is the working folder.
inline CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const std::map<std::string, std::string>& env = {}) {
    TempDir outputs;
    const std::string outPath = outputs.File("out"), errPath = outputs.File("err");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    CliResult result;
    result.status = RunProcess(argv, CliEnvironment(env, outputs), outPath, errPath, "", cwd).status;
    result.out = TempDir::Read(outPath);
    result.err = TempDir::Read(errPath);
    return result;
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd,
                        const std::map<std::string, std::string>& env = {}) {
    return RunProgram(OMNIBURN_BIN_DIR "/omniburn-cli", args, cwd, env);
}

// Starts omniburn-cli with `env` added to the environment, standard output
// and error on these descriptors; its process id, or -1.
inline pid_t StartCli(std::vector<std::string> args, const std::map<std::string, std::string>& env, int out, int err,
                      const std::string& cwd = "") {
    args.insert(args.begin(), OMNIBURN_BIN_DIR "/omniburn-cli");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('=')))) variables.push_back(entry);
    }
    for (const auto& [k, v] : env) variables.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// As RunCli, with standard error a pseudo-terminal, as at an operator's
// shell: `err` is everything the terminal showed.
inline CliResult RunCliOnTerminal(const std::vector<std::string>& args, const std::string& cwd,
                                  const std::map<std::string, std::string>& env = {}) {
    TempDir outputs;
    CliResult result;
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) return result;
    const std::string outPath = outputs.File("out");
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int sideFd = open(ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const pid_t pid = StartCli(args, CliEnvironment(env, outputs), outFd, sideFd, cwd);
    close(outFd);
    close(sideFd);
    // The terminal is read while the tool writes, so that it never blocks on a full one.
    auto drain = [&](int timeoutMs) {
        for (char buffer[4096];;) {
            pollfd fd{terminal, POLLIN, 0};
            if (poll(&fd, 1, timeoutMs) <= 0 || !(fd.revents & POLLIN)) return;
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0) return;
            result.err.append(buffer, static_cast<size_t>(n));
        }
    };
    int status = 0;
    for (bool running = pid > 0; running;) {
        drain(20);
        running = waitpid(pid, &status, WNOHANG) == 0;
    }
    drain(0);  // what the tool wrote just before it ended
    close(terminal);
    if (pid > 0) result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = TempDir::Read(outPath);
    return result;
}
