#pragma once
// A temporary workspace whose products use the test plug-in, a working
// folder of its own, and omniburn-cli run on them as its own process.
// Hublane is given no board library unless a test says otherwise.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/omniburn/cli/CliRun.h"
#include "tests/support/TempDir.h"

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        workspace = dir.File("workspace");
        std::filesystem::create_directories(workspace + "/ProductList");
        std::filesystem::create_symlink(OMNIBURN_TEST_BIN_DIR "/fixtures/libTestPlugin.so",
                                        workspace + "/libTestPlugin.so");
        cwd = dir.File("cwd");
        std::filesystem::create_directories(cwd);
        environment["HUBLANE_CONFIG"] = dir.Write("Hublane.ini", "[Main]\nBoardLibraries=\nLog=hublane.log\n");
    }

    void Product(const std::string& name, const std::string& lines = "") {
        dir.Write("workspace/ProductList/" + name + ".ini",
                  "[ProgramAlgorithm]\nLibrary=libTestPlugin.so\n[TestPlugin]\n" + lines);
    }

    // omniburn-cli -w <workspace> args...
    CliResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"-w", workspace});
        return RunCli(args, cwd, environment);
    }

    TempDir dir;
    std::string workspace;
    std::string cwd;
    std::map<std::string, std::string> environment;
};
