/*
 * Turns the ini file into settings for the bench and for each board. ReadBenchConfig runs first,
 * since the board settings are read through the file path and base folder it found. A malformed
 * value does not stop the reading but leaves a text in `problem` for the caller to check.
 */
#include "benchsim/BenchConfig.h"

#include <filesystem>

#include "shared/common/ModulePath.h"
#include "shared/common/NumberText.h"
#include "shared/common/PrivateProfile.h"
#include "shared/common/TextConvert.h"

namespace benchsim {
namespace {

// "0x10, 0x11" -> {0x10, 0x11} ("0x" or decimal, as everywhere: "010" is
// 10); false on anything that is not a 7-bit address.
bool ParseAddresses(const std::string& text, std::vector<uint8_t>& addresses) {
    // Empty text gives an empty list and true, and a trailing comma is accepted because the loop
    // ends there. On a bad item the addresses before it stay in the vector: "0x10, 200" returns
    // false with 0x10 added.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        // An item of blanks only becomes empty here, and the next erase then starts at 0, as npos
        // + 1 wraps.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        uint64_t value = 0;
        if (!KVParseNumber(item, 127, value)) return false;
        addresses.push_back(static_cast<uint8_t>(value));
        start = end + 1;
    }
    return true;
}

}  // namespace

// The function's own address tells which module this code was linked into, so it must stay in the
// bench code itself.
std::string BenchHome() { return KVModuleDirectoryOf(reinterpret_cast<const void*>(&BenchHome)); }

SBenchConfig ReadBenchConfig(const std::string& home) {
    SBenchConfig config;
    // Assigns the base part only, so the bench's own fields keep their defaults, also when no file
    // exists.
    static_cast<SKVMainSettings&>(config) = KVReadMainSettings({"Benchsim.ini", "BENCHSIM_CONFIG", 1, MAX_BOARDS}, home);
    if (!config.exists) return config;

    CPrivateProfile profile;
    profile.SetFileName(KVToWide(config.file).c_str(), 0);
    const std::string timing = KVToNarrow(profile.GetString(L"Main", L"Timing", L""));
    if (timing == "wire")
        config.wireTiming = true;
    else if (!timing.empty() && timing != "none")
        config.problem = "[Main] Timing=" + timing + " is neither none nor wire";
    config.traceTime = profile.GetInt(L"Main", L"TraceTime", 0) != 0;
    // Read as signed so that a negative value is caught before the cast. A value out of range
    // leaves the default in place.
    const int edge = profile.GetInt(L"Main", L"GpioEdgeUs", static_cast<int>(config.gpioEdgeUs));
    if (edge < 0 || edge > 1000000)
        config.problem = "[Main] GpioEdgeUs=" + std::to_string(edge) + " is not 0 to 1000000 microseconds";
    else
        config.gpioEdgeUs = static_cast<unsigned>(edge);
    return config;
}

CChipSettings ChipSettingsOf(const SBenchConfig& config, int index) {
    return CChipSettings(config.file, index, config.logFile, config.wireTiming, config.base);
}

SBoardSettings ReadBoardSettings(const SBenchConfig& config, int index) {
    const CChipSettings keys = ChipSettingsOf(config, index);
    SBoardSettings board;
    board.index = index;
    board.chip = keys.GetString("Chip");
    board.stateFile = keys.GetPath("State");
    board.traceFile = keys.GetPath("Trace");
    board.deviceFile = keys.GetPath("Device");
    // The fallback name comes from the board's own section, which keeps the boards' device files
    // apart.
    if (board.deviceFile.empty())
        board.deviceFile = (std::filesystem::path(config.base) / (keys.Section() + ".device")).string();
    board.firmware = static_cast<unsigned>(keys.GetInt("Firmware", 257));
    if (!ParseAddresses(keys.GetString("Bystanders"), board.bystanders))
        board.problem = "Bystanders=" + keys.GetString("Bystanders") + " is not a list of 7-bit addresses";
    return board;
}

}  // namespace benchsim
