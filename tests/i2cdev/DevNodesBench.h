#pragma once
// One test's kernel nodes: the fixture's settings (libDevNodes.so answers
// the nodes they name, with bench chips behind them), I2cdev.ini and a
// Hublane.ini that loads libI2cdev.so, all in a temporary folder; the
// environment that points this process (which links the fixture) or a
// child process (which preloads it) at them; and what the fixture and the
// library wrote.

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/omniburn/cli/CliRun.h"
#include "tests/support/TempDir.h"

class CDevNodesBench {
public:
    // `nodes`: the fixture's [BoardK] and [gpiochipN] sections; `boards`:
    // I2cdev.ini's board sections; `main`: more of the fixture's [Main] keys.
    // BoardCount is counted from the sections.
    CDevNodesBench(const std::string& nodes, const std::string& boards, const std::string& main = "") {
        m_dir.Write("nodes/devnodes.ini", "[Main]\nLog=devnodes.log\nBoardCount=" + Count(nodes) + "\n" + main + nodes);
        m_dir.Write("I2cdev.ini", "[Main]\nBoardCount=" + Count(boards) + "\nLog=i2cdev.log\n" + boards);
        m_dir.Write("Hublane.ini", "[Main]\nBoardLibraries=" OMNIBURN_BIN_DIR "/libI2cdev.so\nLog=hublane.log\n");
        m_env["DEVNODES_CONFIG"] = m_dir.File("nodes/devnodes.ini");
        m_env["I2CDEV_CONFIG"] = m_dir.File("I2cdev.ini");
        m_env["HUBLANE_CONFIG"] = m_dir.File("Hublane.ini");
    }
    ~CDevNodesBench() {
        for (const auto& [name, value] : m_env) unsetenv(name.c_str());
    }

    // Points the libraries of this process at the bench.
    void InProcess() const {
        for (const auto& [name, value] : m_env) setenv(name.c_str(), value.c_str(), 1);
    }
    // The environment of a child process that preloads the fixture.
    std::map<std::string, std::string> Child() const {
        std::map<std::string, std::string> env = m_env;
        env["LD_PRELOAD"] = OMNIBURN_TEST_BIN_DIR "/fixtures/libDevNodes.so";
        // AddressSanitizer wants its runtime first; the fixture must come first.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
        return env;
    }
    CliResult Cli(std::vector<std::string> args, const std::string& workspace = {}) const {
        if (!workspace.empty()) args.insert(args.begin(), {"-w", workspace});
        return RunCli(args, m_dir.Path().string(), Child());
    }
    CliResult Program(const std::string& program, const std::vector<std::string>& args) const {
        return RunProgram(program, args, m_dir.Path().string(), Child());
    }

    std::string NodeLog() const { return TempDir::Read(m_dir.File("nodes/devnodes.log")); }
    std::string BoardLog() const { return TempDir::Read(m_dir.File("i2cdev.log")); }
    std::string Trace(const std::string& name) const { return TempDir::Read(m_dir.File("nodes/" + name)); }
    const TempDir& Dir() const { return m_dir; }

private:
    static std::string Count(const std::string& sections) {
        int count = 0;
        for (size_t at = sections.find("[Board"); at != std::string::npos; at = sections.find("[Board", at + 1)) ++count;
        return std::to_string(count);
    }

    TempDir m_dir;
    std::map<std::string, std::string> m_env;
};
