#pragma once
// Runs omniburn-cli (or another program) as its own process and collects
// what it printed.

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

// `program` with `args`; `env` adds or replaces variables; `cwd` is the working folder.
inline CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                            const std::map<std::string, std::string>& env = {}) {
    TempDir outputs;
    const std::string outPath = outputs.File("out"), errPath = outputs.File("err");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    CliResult result;
    result.status = RunProcess(argv, env, outPath, errPath, "", cwd).status;
    result.out = TempDir::Read(outPath);
    result.err = TempDir::Read(errPath);
    return result;
}

inline CliResult RunCli(const std::vector<std::string>& args, const std::string& cwd,
                        const std::map<std::string, std::string>& env = {}) {
    return RunProgram(OMNIBURN_BIN_DIR "/omniburn-cli", args, cwd, env);
}
