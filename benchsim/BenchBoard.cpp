/*
 * Builds a simulated board from its settings and hands out its modules while the device is
 * plugged. Connect reads the settings, opens the context and only then composes the description,
 * because the chip summary comes from the opened context. The module getters and the firmware
 * check ask the context afresh each time, so their answers can change between two calls.
 */
#include "benchsim/BenchBoard.h"

#include <new>

#include "benchsim/chips/ChipRegistry.h"
#include "shared/common/PackedVersion.h"

namespace benchsim {
namespace {

constexpr uint32_t kBoardType = 1026;

}  // namespace

SKVBoardDescription DescribeBoard(const SBoardSettings& settings, const std::string& chipSummary) {
    const std::string chip = settings.chip.empty() ? "no chip"
                             : chipSummary.empty() ? "chip " + settings.chip
                                                   : "chip " + settings.chip + " (" + chipSummary + ")";
    SKVBoardDescription board;
    board.boardName = "Simulated Bench";
    board.libraryName = "Benchsim";
    board.versionText = KVVersionText(KVPackVersion(OMNIBURN_FILE_VERSION));
    board.devicePath = settings.deviceFile;
    board.description = "Korvane Simulated Bench, " + chip;
    board.index = settings.index;
    board.boardType = kBoardType;
    board.simulated = true;
    return board;
}

std::unique_ptr<CBenchBoard> CBenchBoard::Connect(const SBenchConfig& config, int index, std::string& error) {
    const SBoardSettings settings = ReadBoardSettings(config, index);
    std::unique_ptr<CBenchBoard> board(new CBenchBoard);
    // On failure the unique_ptr destroys the half-built board before the caller sees null.
    if (!board->m_context.Open(config, settings, error)) return nullptr;
    board->SetInfo(KVNewBridgeInfo(DescribeBoard(settings, board->m_context.ChipSummary())));
    // Missing board info counts as out of memory and is thrown, so callers must expect an
    // exception as well as null.
    if (!board->Info()) throw std::bad_alloc();
    return board;
}

IKVI2CModule* CBenchBoard::OnGetI2CModule() {
    return m_context.Plugged() ? &m_i2c : nullptr;
}

IKVGPIOModule* CBenchBoard::OnGetGPIOModule() {
    return m_context.Plugged() ? &m_gpio : nullptr;
}

IKVExtendedModule* CBenchBoard::OnGetExtendedModule(const char* name) {
    if (!m_context.Plugged()) return nullptr;
    // The casts give both modules one pointer type, which the braced list needs. An unknown name
    // falls through to null.
    for (IKVExtendedModule* module : {static_cast<IKVExtendedModule*>(&m_singleWire),
                                      static_cast<IKVExtendedModule*>(&m_commands)})
        if (module->IsModule(name)) return module;
    return nullptr;
}

int CBenchBoard::OnFirmwareCheck(unsigned int* required, unsigned int* current) {
    const unsigned firmware = m_context.Settings().firmware;
    // Written before any check, so the caller learns the configured firmware even when the board
    // is gone or `required` is null.
    if (current) *current = firmware;
    if (!m_context.Plugged()) return KV_BB_DEVICE_NOT_RUNNING;
    if (!required) return KV_BB_BAD_PARAMETER;
    // With firmware 257, a required 257 gives 1 and 258 gives 0.
    return *required <= firmware ? 1 : 0;
}

}  // namespace benchsim
