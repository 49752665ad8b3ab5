#include "benchsim/BenchBoard.h"

#include <cstdlib>
#include <cstring>

#include "benchsim/chips/ChipRegistry.h"
#include "shared/common/PackedVersion.h"

namespace benchsim {
namespace {

constexpr uint32_t kBoardType = 1026;

char* Copy(const std::string& text) { return strdup(text.c_str()); }

}  // namespace

BRIDGEDEVICEINFO* NewBoardInfo(const SBoardSettings& settings, const std::string& chipSummary) {
    auto* info = new BRIDGEDEVICEINFO{};
    const std::string chip = settings.chip.empty() ? "no chip"
                             : chipSummary.empty() ? "chip " + settings.chip
                                                   : "chip " + settings.chip + " (" + chipSummary + ")";
    info->vendor = Copy("Korvane Technology Corporation");
    info->boardName = Copy("Simulated Bench");
    info->libraryName = Copy("Benchsim");
    info->reserved = Copy("");
    info->versionText = Copy(KVVersionText(KVPackVersion(OMNIBURN_FILE_VERSION)));
    info->devicePath = Copy(settings.deviceFile);
    info->description = Copy("Korvane Simulated Bench, " + chip);
    info->index = settings.index;
    info->boardType = kBoardType;
    info->flag = 1;
    return info;
}

void FreeBoardInfo(BRIDGEDEVICEINFO* info) {
    if (!info) return;
    for (char* text : KVBridgeInfoTexts(*info))
        std::free(text);
    delete info;
}

std::unique_ptr<CBenchBoard> CBenchBoard::Connect(const SBenchConfig& config, int index, std::string& error) {
    const SBoardSettings settings = ReadBoardSettings(config, index);
    std::unique_ptr<CBenchBoard> board(new CBenchBoard);
    if (!board->m_context.Open(config, settings, error)) return nullptr;
    board->m_info = NewBoardInfo(settings, board->m_context.ChipSummary());
    return board;
}

CBenchBoard::~CBenchBoard() { FreeBoardInfo(m_info); }

IKVI2CModule* CBenchBoard::GetI2CModule() try {
    return m_context.Plugged() ? &m_i2c : nullptr;
} catch (...) {
    m_context.Failed("GetI2CModule");
    return nullptr;
}

IKVGPIOModule* CBenchBoard::GetGPIOModule() try {
    return m_context.Plugged() ? &m_gpio : nullptr;
} catch (...) {
    m_context.Failed("GetGPIOModule");
    return nullptr;
}

IKVExtendedModule* CBenchBoard::GetExtendedModule(const char* name) try {
    if (!m_context.Plugged()) return nullptr;
    for (IKVExtendedModule* module : {static_cast<IKVExtendedModule*>(&m_singleWire),
                                      static_cast<IKVExtendedModule*>(&m_commands)})
        if (module->IsModule(name)) return module;
    return nullptr;
} catch (...) {
    m_context.Failed("GetExtendedModule");
    return nullptr;
}

int CBenchBoard::FirmwareCheck(unsigned int* required, unsigned int* current) try {
    const unsigned firmware = m_context.Settings().firmware;
    if (current) *current = firmware;
    if (!m_context.Plugged()) return KV_BB_DEVICE_NOT_RUNNING;
    if (!required) return KV_BB_BAD_PARAMETER;
    return *required <= firmware ? 1 : 0;
} catch (...) {
    return m_context.Failed("FirmwareCheck");
}

}  // namespace benchsim
