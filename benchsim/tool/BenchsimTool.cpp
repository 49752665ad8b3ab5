// benchsim: lists the boards of the simulated bench, resets a board's chip
// to factory state, unplugs a board. See benchsim/README.md.
#include <CLI/CLI.hpp>

#include <iostream>

#include "benchsim/BenchConfig.h"
#include "benchsim/tool/BoardCommands.h"

// Parses the command line, then reads the bench's settings and hands them to the chosen board
// command, whose answer becomes the exit status.
int main(int argc, char** argv) {
    CLI::App app{"The simulated bench: list its boards, reset a chip to factory state, unplug a board.", "benchsim"};
    app.set_version_flag("--version", std::string("benchsim ") + OMNIBURN_FILE_VERSION);
    std::string config;
    app.add_option("--config", config, "the bench's settings file (default: $BENCHSIM_CONFIG, else Benchsim.ini "
                                       "beside this program; installed: ~/.config/omniburn, then /etc/omniburn)");
    // Exactly one subcommand must be given, which is why the last return can take whatever is
    // neither list nor reset for unplug.
    app.require_subcommand(1);
    // Shared by reset and unplug, as only one of them can be parsed in a run.
    int board = 0;
    CLI::App* list = app.add_subcommand("list", "each board with its chip, device, state and trace files");
    CLI::App* reset = app.add_subcommand("reset", "put a board's chip back into factory state (unplugs it first "
                                                  "when it is connected)");
    reset->add_option("board", board, "board index")->required();
    CLI::App* unplug = app.add_subcommand("unplug", "unplug a board: its device file goes, and a connected board "
                                                    "answers -2 from its next call on");
    unplug->add_option("board", board, "board index")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return app.exit(version);
    } catch (const CLI::ParseError& error) {
        // Prints the complaint; the library's own exit code is dropped in favour of 2, the status
        // for wrong use.
        app.exit(error);
        return 2;
    }

    // Has to happen before the settings are read. The final 1 replaces an inherited value, so
    // --config wins over the environment.
    if (!config.empty()) setenv("BENCHSIM_CONFIG", config.c_str(), 1);
    const benchsim::SBenchConfig bench = benchsim::ReadBenchConfig(benchsim::BenchHome());
    if (*list) return benchsim::ListBoards(bench, std::cout, std::cerr);
    if (*reset) return benchsim::ResetBoard(bench, board, std::cout, std::cerr);
    return benchsim::UnplugBoard(bench, board, std::cout, std::cerr);
}
