#pragma once
// The commands of omniburn-cli, each run on its own programming host.
// Each returns the exit status: 0 success, 1 failure, 2 usage error.

#include <string>

enum : int {
    CLI_EXIT_SUCCESS = 0,
    CLI_EXIT_FAILURE = 1,
    CLI_EXIT_USAGE = 2,
};

struct CliOptions {
    std::string workspace;  // empty: the window's default, "workspace" beside the program
    int board = 0;
    bool noCheckId = false;
    std::string product;
    std::string file;
    std::string output;
    std::string fill;        // convert to .bin
    std::string recordSize;  // convert to .hex
};

enum class ChipCommand { ReadId, BlankCheck, Erase, Program, Verify, Read, Dump };

int RunProducts(const CliOptions& options);
int RunBoards(const CliOptions& options);
int RunDetect(const CliOptions& options);
int RunChipCommand(ChipCommand command, const CliOptions& options);
int RunInfo(const CliOptions& options);
int RunConvert(const CliOptions& options);
