/*
 * Carries out the list, reset and unplug commands on the files that stand for a board. The device
 * file shows whether a board is plugged in and who holds it, and the state file keeps its chip's
 * memory. Unplugging and resetting both come down to deleting one of these files, each only after
 * a check that it is of the expected type. Both commands first go through Board, which validates
 * the index and loads the settings.
 */
#include "benchsim/tool/BoardCommands.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "benchsim/DeviceFile.h"
#include "benchsim/chips/ChipRegistry.h"
#include "benchsim/chips/ChipState.h"

namespace benchsim {
namespace {

constexpr int kDone = 0, kFailed = 1, kWrongUse = 2;

bool Exists(const std::string& path) {
    std::error_code ignored;
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // absent.
    return std::filesystem::exists(path, ignored);
}

std::string Connection(const std::string& device) {
    if (!Exists(device)) return "unplugged";
    // A positive answer is the holder's process id, a negative one means held by a process that is
    // not known, and 0 means not held.
    const long holder = CDeviceFile::Holder(device);
    if (holder > 0) return "connected by process " + std::to_string(holder);
    return holder < 0 ? "connected" : "plugged in, not connected";
}

// The board's settings, or the reason there are none.
bool Board(const SBenchConfig& config, int index, SBoardSettings& board, std::ostream& err, int& status) {
    if (!config.exists) {
        err << "benchsim: there is no settings file " << config.file << "\n";
        status = kFailed;
        return false;
    }
    // Indexes start at 0, so with two boards 2 is already refused. On success the caller's status
    // is left as it was.
    if (index < 0 || index >= config.boardCount) {
        err << "benchsim: there is no board " << index << ": " << config.file << " describes " << config.boardCount
            << (config.boardCount == 1 ? " board" : " boards") << "\n";
        status = kWrongUse;
        return false;
    }
    board = ReadBoardSettings(config, index);
    return true;
}

// Removes the device file; false (with a complaint) when it is not one.
bool Unplug(const SBoardSettings& board, std::ostream& out, std::ostream& err) {
    // Keeps a wrong path in the settings from deleting some unrelated file.
    if (!CDeviceFile::IsDeviceFile(board.deviceFile)) {
        err << "benchsim: " << board.deviceFile << " is not a Benchsim device file; it is left alone\n";
        return false;
    }
    // Asked before the removal, because afterwards the answer could only be "unplugged".
    const std::string was = Connection(board.deviceFile);
    if (unlink(board.deviceFile.c_str()) != 0) {
        err << "benchsim: " << board.deviceFile << " cannot be removed: " << std::strerror(errno) << "\n";
        return false;
    }
    out << "board " << board.index << " unplugged (it was " << was << ")\n";
    return true;
}

}  // namespace

int ListBoards(const SBenchConfig& config, std::ostream& out, std::ostream& err) {
    if (!config.exists) {
        err << "benchsim: there is no settings file " << config.file << "\n";
        return kFailed;
    }
    out << config.file << ": " << config.boardCount << (config.boardCount == 1 ? " board" : " boards") << "\n";
    for (int index = 0; index < config.boardCount; ++index) {
        const SBoardSettings board = ReadBoardSettings(config, index);
        // Null for a chip name without a registered model; the board is still listed, with a
        // remark instead of the summary.
        const SChipModelInfo* model = FindChipModel(board.chip);
        out << "board " << index << ": ";
        if (board.chip.empty())
            out << "no chip\n";
        else
            out << "chip " << board.chip << " (" << (model ? model->summary : "not a chip this bench knows") << ")\n";
        out << "  device " << board.deviceFile << ": " << Connection(board.deviceFile) << "\n";
        if (board.stateFile.empty())
            out << "  state  none: a chip fresh from the factory at every connect\n";
        else
            out << "  state  " << board.stateFile << (Exists(board.stateFile) ? "" : " (factory state)") << "\n";
        if (!board.traceFile.empty()) out << "  trace  " << board.traceFile << "\n";
    }
    out << "chip models:";
    for (const SChipModelInfo& model : ChipModels()) out << " " << model.name;
    out << "\n";
    return kDone;
}

int UnplugBoard(const SBenchConfig& config, int index, std::ostream& out, std::ostream& err) {
    SBoardSettings board;
    int status = kDone;
    if (!Board(config, index, board, err, status)) return status;
    // Not an error, so unplugging twice succeeds both times.
    if (!Exists(board.deviceFile)) {
        out << "board " << index << " is already unplugged\n";
        return kDone;
    }
    return Unplug(board, out, err) ? kDone : kFailed;
}

int ResetBoard(const SBenchConfig& config, int index, std::ostream& out, std::ostream& err) {
    SBoardSettings board;
    int status = kDone;
    if (!Board(config, index, board, err, status)) return status;
    if (board.stateFile.empty()) {
        out << "board " << index << " keeps no state: its chip is fresh from the factory at every connect\n";
        return kDone;
    }
    // Any holder counts, even one without a known process id, while a board that is merely plugged
    // in stays so. When unplugging fails the state file is not touched, so a chip in use does not
    // lose its file.
    if (CDeviceFile::Holder(board.deviceFile) != 0 && !Unplug(board, out, err)) return kFailed;
    if (!Exists(board.stateFile)) {
        out << "board " << index << ": the chip is already in factory state\n";
        return kDone;
    }
    // Looks only at the start of the file, so a state that Open refuses as damaged can still be
    // reset.
    if (!CChipState::IsStateFile(board.stateFile)) {
        err << "benchsim: " << board.stateFile << " is not a Benchsim state file; it is left alone\n";
        return kFailed;
    }
    // Nothing is written in its place: the next CChipState::Open of this path finds no file and
    // has its factory fill a new one.
    if (unlink(board.stateFile.c_str()) != 0) {
        err << "benchsim: " << board.stateFile << " cannot be removed: " << std::strerror(errno) << "\n";
        return kFailed;
    }
    out << "board " << index << ": the chip is back in factory state (" << board.stateFile << " removed)\n";
    return kDone;
}

}  // namespace benchsim
