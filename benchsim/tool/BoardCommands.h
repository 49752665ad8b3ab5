#pragma once
// What the `benchsim` command does to the boards of a bench: list them,
// reset a board's chip to factory state, unplug a board. Each writes its
// report to `out`, its complaints to `err`, and answers the exit status
// (0 done, 1 failed, 2 wrong use).

#include <iosfwd>

#include "benchsim/BenchConfig.h"

namespace benchsim {

int ListBoards(const SBenchConfig& config, std::ostream& out, std::ostream& err);
// Unplugs a connected board first, then removes its state file.
int ResetBoard(const SBenchConfig& config, int index, std::ostream& out, std::ostream& err);
int UnplugBoard(const SBenchConfig& config, int index, std::ostream& out, std::ostream& err);

}  // namespace benchsim
