#pragma once
// Benchsim.ini: where it is (the file BENCHSIM_CONFIG names, else beside the
// library or the tool; an installed bench looks in the settings folders
// first, shared/common/SettingsLookup.h) and what it says about the bench and each board.
// Read anew at every call, so a changed file counts from the next connect.

#include <string>
#include <vector>

#include "benchsim/chips/ChipSettings.h"
#include "boardframe/MainSettings.h"

namespace benchsim {

// [Main]: the frame's keys (BoardCount, default 1; Log) and the bench's own.
struct SBenchConfig : SKVMainSettings {
    bool wireTiming = false;    // Timing=wire: every call takes the time it would on the wire
    bool traceTime = false;     // TraceTime=1: trace lines carry their time and wire time
    unsigned gpioEdgeUs = 10;   // GpioEdgeUs: what one pin change takes
    std::string problem;        // a malformed [Main] key, else empty
};

struct SBoardSettings {
    int index = 0;
    std::string chip;        // Chip=; empty: a board without a chip
    std::string stateFile;   // State=, absolute; empty: a fresh chip at every connect
    std::string traceFile;   // Trace=, absolute; empty: no trace
    std::string deviceFile;  // Device=, absolute; the board's device path
    unsigned firmware = 257;
    std::vector<uint8_t> bystanders;  // Bystanders=: addresses of plain devices beside the chip
    std::string problem;              // a malformed key, else empty
};

enum : int { MAX_BOARDS = 64 };

// The folder of the module that holds the bench code (library or tool).
std::string BenchHome();
SBenchConfig ReadBenchConfig(const std::string& home);
// The settings of board `index` (0 <= index < boardCount).
SBoardSettings ReadBoardSettings(const SBenchConfig& config, int index);
// The settings a chip on board `index` reads its own keys from.
CChipSettings ChipSettingsOf(const SBenchConfig& config, int index);

}  // namespace benchsim
