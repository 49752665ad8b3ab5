#include "benchsim/BenchConfig.h"

#include <cstdlib>
#include <filesystem>

#include "shared/ModulePath.h"
#include "shared/PrivateProfile.h"
#include "shared/TextConvert.h"

namespace benchsim {
namespace {

// "0x10, 0x11" -> {0x10, 0x11}; false on anything that is not a 7-bit address.
bool ParseAddresses(const std::string& text, std::vector<uint8_t>& addresses) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        char* stop = nullptr;
        const long value = std::strtol(item.c_str(), &stop, 0);
        while (stop && (*stop == ' ' || *stop == '\t')) ++stop;
        if (item.find_first_not_of(" \t") == std::string::npos || !stop || *stop || value < 0 || value > 127)
            return false;
        addresses.push_back(static_cast<uint8_t>(value));
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string BenchHome() { return KVModuleDirectoryOf(reinterpret_cast<const void*>(&BenchHome)); }

SBenchConfig ReadBenchConfig(const std::string& home) {
    SBenchConfig config;
    std::string file = home + "/Benchsim.ini";
    if (const char* named = std::getenv("BENCHSIM_CONFIG"); named && *named) file = named;
    std::error_code error;
    config.file = std::filesystem::absolute(file, error).lexically_normal().string();
    config.exists = std::filesystem::is_regular_file(config.file, error);
    if (!config.exists) return config;

    CPrivateProfile profile;
    profile.SetFileName(KVToWide(config.file).c_str(), 0);
    const int count = profile.GetInt(L"Main", L"BoardCount", 1);
    config.boardCount = count < 0 ? 0 : count > MAX_BOARDS ? static_cast<int>(MAX_BOARDS) : count;
    const std::string log = KVToNarrow(profile.GetString(L"Main", L"Log", L""));
    if (!log.empty()) {
        std::filesystem::path path(log);
        if (path.is_relative()) path = std::filesystem::path(config.file).parent_path() / path;
        config.logFile = path.lexically_normal().string();
    }
    const std::string timing = KVToNarrow(profile.GetString(L"Main", L"Timing", L""));
    if (timing == "wire")
        config.wireTiming = true;
    else if (!timing.empty() && timing != "none")
        config.problem = "[Main] Timing=" + timing + " is neither none nor wire";
    config.traceTime = profile.GetInt(L"Main", L"TraceTime", 0) != 0;
    const int edge = profile.GetInt(L"Main", L"GpioEdgeUs", static_cast<int>(config.gpioEdgeUs));
    if (edge < 0 || edge > 1000000)
        config.problem = "[Main] GpioEdgeUs=" + std::to_string(edge) + " is not 0 to 1000000 microseconds";
    else
        config.gpioEdgeUs = static_cast<unsigned>(edge);
    return config;
}

CChipSettings ChipSettingsOf(const SBenchConfig& config, int index) {
    return CChipSettings(config.file, index, config.logFile, config.wireTiming);
}

SBoardSettings ReadBoardSettings(const SBenchConfig& config, int index) {
    const CChipSettings keys = ChipSettingsOf(config, index);
    SBoardSettings board;
    board.index = index;
    board.chip = keys.GetString("Chip");
    board.stateFile = keys.GetPath("State");
    board.traceFile = keys.GetPath("Trace");
    board.deviceFile = keys.GetPath("Device");
    if (board.deviceFile.empty())
        board.deviceFile = (std::filesystem::path(config.file).parent_path() / (keys.Section() + ".device")).string();
    board.firmware = static_cast<unsigned>(keys.GetInt("Firmware", 257));
    if (!ParseAddresses(keys.GetString("Bystanders"), board.bystanders))
        board.problem = "Bystanders=" + keys.GetString("Bystanders") + " is not a list of 7-bit addresses";
    return board;
}

}  // namespace benchsim
