// The board-library exports of libBenchsim.so (shared/KVBoardLibrary.h),
// and the library's list of live boards, which it releases when unloaded.
#include <memory>
#include <string>

#include "benchsim/BenchBoard.h"
#include "benchsim/BenchLog.h"
#include "benchsim/chips/ChipRegistry.h"
#include "shared/common/ExceptionText.h"
#include "shared/KVBoardLibrary.h"
#include "shared/common/LiveBoards.h"
#include "shared/common/PackedVersion.h"
#include "shared/common/PerThreadText.h"

namespace benchsim {
namespace {

// Boards nobody disconnected are destroyed with the library, newest first.
KVLiveBoards<CBenchBoard> g_liveBoards;

// Why each thread's last ConnectBridgeBoard opened no board.
KVPerThreadText g_lastError;

// Leaves the reason in two places, the bench's log and the calling thread's text for
// GetLastBridgeError, and returns the null that ConnectBridgeBoard passes on, so a refusal there
// is one return statement.
IKVBridgeBoard* Refuse(const SBenchConfig& config, const std::string& reason) {
    WriteBenchLog(config.logFile, reason);
    g_lastError.Set(reason);
    return nullptr;
}

// Nothing is kept here between calls: an export that needs the settings asks for them again, so
// the board count it checks an index against belongs to that same call.
SBenchConfig Config() { return ReadBenchConfig(BenchHome()); }

// No exception leaves an export: one that ends in one writes why to the bench's log.
void Failed(const char* exportName) noexcept {
    // The text describes the exception being handled, so this must be called from inside a catch
    // block, as the exports do.
    const std::string why = std::string(exportName) + " failed with " + KVExceptionText();
    try {
        WriteBenchLog(Config().logFile, why);
    } catch (...) {
        // Reading the settings may be the very thing that failed, so the second attempt does
        // without them. If that fails too the line is given up, because nothing may be thrown from
        // here.
        try {
            WriteBenchLog("", why);
        } catch (...) {
        }
    }
}

}  // namespace
}  // namespace benchsim

using namespace benchsim;

extern "C" {

__attribute__((visibility("default"))) int GetBoardCount(void) try {
    return Config().boardCount;
} catch (...) {
    Failed("GetBoardCount");
    return 0;
}

__attribute__((visibility("default"))) BRIDGEDEVICEINFO* GetBridgeInfo(int index) try {
    const SBenchConfig config = Config();
    if (index < 0 || index >= config.boardCount) return nullptr;
    const SBoardSettings settings = ReadBoardSettings(config, index);
    const SChipModelInfo* model = FindChipModel(settings.chip);
    // An unknown chip gets an empty summary instead of an error, so the board can still be
    // described; CBoardContext::Open is where such a chip is refused. The caller hands the result
    // back through ReleaseBridgeInfo.
    return KVNewBridgeInfo(DescribeBoard(settings, model ? model->summary : ""));
} catch (...) {
    Failed("GetBridgeInfo");
    return nullptr;
}

__attribute__((visibility("default"))) int ReleaseBridgeInfo(BRIDGEDEVICEINFO* info) try {
    if (!info) return 0;
    KVFreeBridgeInfo(info);
    return 1;
} catch (...) {
    Failed("ReleaseBridgeInfo");
    return 0;
}

__attribute__((visibility("default"))) IKVBridgeBoard* ConnectBridgeBoard(int index) try {
    // Cleared first, so that after a successful connect this thread does not read the reason of an
    // earlier failure.
    g_lastError.Set("");
    const SBenchConfig config = Config();
    // Valid indexes run from 0 to boardCount - 1: with two boards, index 2 is refused as "no board
    // 2".
    if (index < 0 || index >= config.boardCount)
        return Refuse(config, "no board " + std::to_string(index) + ": " +
                                  (config.exists ? config.file + " describes " + std::to_string(config.boardCount) +
                                                       " boards"
                                                 : "there is no settings file " + config.file));
    // A board this process forgot after its unplug still holds the chip's state.
    g_liveBoards.ForEach([](CBenchBoard& board) { board.ReleaseIfUnplugged(); });
    std::string error;
    std::unique_ptr<CBenchBoard> board = CBenchBoard::Connect(config, index, error);
    if (!board) return Refuse(config, "board " + std::to_string(index) + " not connected: " + error);
    // The list takes ownership and the caller gets a plain pointer, which ends with
    // DisconnectBridgeBoard or the unloading of the library.
    return g_liveBoards.Add(std::move(board));
} catch (...) {
    Failed("ConnectBridgeBoard");
    // Failed writes only to the log, so the thread's text is set separately, in its own try
    // because this handler must not throw out of a C function.
    try {
        g_lastError.Set(std::string("ConnectBridgeBoard failed with ") + KVExceptionText());
    } catch (...) {
    }
    return nullptr;
}

// The text is kept per thread: ask on the thread whose ConnectBridgeBoard returned null.
__attribute__((visibility("default"))) const char* GetLastBridgeError(void) { return g_lastError.Get(); }

__attribute__((visibility("default"))) int DisconnectBridgeBoard(IKVBridgeBoard* board) try {
    if (!board) return 0;
    return g_liveBoards.Remove(board) ? 1 : 0;
} catch (...) {
    Failed("DisconnectBridgeBoard");
    return 0;
}

__attribute__((visibility("default"))) int GetBridgeboardDllVer(void) try {
    return static_cast<int>(KVPackVersion(OMNIBURN_FILE_VERSION));
} catch (...) {
    Failed("GetBridgeboardDllVer");
    return 0;
}

__attribute__((visibility("default"))) void* GetPrivateSymbol(void) { return nullptr; }
}
