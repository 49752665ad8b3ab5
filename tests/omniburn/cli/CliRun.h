#pragma once
// Runs omniburn-cli as its own process and collects what it printed.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

extern char** environ;

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// `env` adds or replaces variables; `cwd` is the working folder. Unless
// `env` says otherwise, XDG_CONFIG_HOME names an empty folder. With
// `terminal`, standard error is a pseudo-terminal, as at an operator's shell.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd,
                        const std::map<std::string, std::string>& env = {}, bool terminal = false) {
    static const std::string program = OMNIBURN_BIN_DIR "/omniburn-cli";
    TempDir outputs;
    const std::string outPath = outputs.File("out"), errPath = outputs.File("err");
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) variables[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // The tool's per-user settings (its start-up workspace) come from the
    // test's own folder, never from the account that runs the tests.
    variables["XDG_CONFIG_HOME"] = outputs.File("config");
    for (const auto& [k, v] : env) variables[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : variables) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int master = -1;
    std::string terminalName;
    if (terminal) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
        terminalName = ptsname(master);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (terminal)
        posix_spawn_file_actions_addopen(&actions, 2, terminalName.c_str(), O_RDWR | O_NOCTTY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    CliResult result;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        // The terminal is read while the tool writes, so that it never blocks on a full one.
        for (char buffer[4096]; terminal;) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 50) > 0) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) {
                    result.err.append(buffer, static_cast<size_t>(n));
                    continue;
                }
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                pid = 0;
                break;
            }
        }
        if (pid != 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (terminal) {
        // What the tool wrote just before it ended.
        for (char buffer[4096];;) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0) break;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            result.err.append(buffer, static_cast<size_t>(n));
        }
        close(master);
    } else {
        result.err = TempDir::Read(errPath);
    }
    result.out = TempDir::Read(outPath);
    return result;
}
