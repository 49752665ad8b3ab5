// The board-library exports of libI2cdev.so (shared/KVBoardLibrary.h), the
// library's list of live boards, which it releases when the process ends or
// the library is unloaded (every line an input again), and the reason the
// calling thread's last connect failed.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i2cdev/I2cdevBoard.h"
#include "i2cdev/I2cdevLog.h"
#include "shared/KVBoardLibrary.h"
#include "shared/common/LiveBoards.h"
#include "shared/common/PackedVersion.h"

namespace i2cdev {
namespace {

// Owns the connected boards: callers hold plain pointers, which end through DisconnectBridgeBoard.
KVLiveBoards<CI2cdevBoard> g_liveBoards;
// One per thread, so a connect failing on one thread does not replace the reason another is about
// to read.
thread_local std::string t_lastError;
// The last listing's problems, one line each; each is logged once.
std::string g_problems;
// Kept across listings, unlike g_problems, which each listing rebuilds.
std::set<std::string> g_logged;

SSettings Settings() { return ReadSettings(LibraryHome()); }

std::string NoSuchBoard(const SSettings& settings, int index) {
    return "no board " + std::to_string(index) + ": " +
           (settings.exists ? settings.file + " describes " + std::to_string(settings.boardCount) + " boards"
                            : "there is no settings file " + settings.file);
}

}  // namespace
}  // namespace i2cdev

using namespace i2cdev;

extern "C" {

// The exports that do work catch everything, since an exception must not cross the C interface;
// here a failure counts as no boards.
__attribute__((visibility("default"))) int GetBoardCount(void) {
    try {
        const SSettings settings = Settings();
        // Every setting refused is said, naming its key: in the listing and, once, in the log.
        std::vector<std::string> problems;
        if (!settings.problem.empty()) problems.push_back(settings.problem);
        for (int i = 0; i < settings.boardCount; ++i)
            if (const SBoardSettings board = ReadBoardSettings(settings, i); !board.problem.empty())
                problems.push_back(board.problem);
        // Two listings of the same bad setting both put its line in g_problems, but only the first
        // writes it to the log, because the second insert finds the line already there. A setting
        // put right drops out of g_problems at the next listing.
        g_problems.clear();
        for (const std::string& problem : problems) {
            const std::string line = "I2cdev: " + settings.file + ": " + problem;
            g_problems += line + "\n";
            if (g_logged.insert(line).second) WriteI2cdevLog(settings.logFile, settings.file + ": " + problem);
        }
        return settings.boardCount;
    } catch (...) {
        return 0;
    }
}

// An adapter that is away still yields an info, whose description says so; null means a bad index
// or an exception. The caller gives the info back through ReleaseBridgeInfo.
__attribute__((visibility("default"))) BRIDGEDEVICEINFO* GetBridgeInfo(int index) {
    try {
        const SSettings settings = Settings();
        if (index < 0 || index >= settings.boardCount) return nullptr;
        const SBoardSettings board = ReadBoardSettings(settings, index);
        return KVNewBridgeInfo(DescribeBoard(board, FindAdapter(board)));
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) int ReleaseBridgeInfo(BRIDGEDEVICEINFO* info) {
    if (!info) return 0;
    KVFreeBridgeInfo(info);
    return 1;
}

// The reason is cleared first, so after a successful connect GetLastBridgeError answers an empty
// string.
__attribute__((visibility("default"))) IKVBridgeBoard* ConnectBridgeBoard(int index) {
    t_lastError.clear();
    try {
        const SSettings settings = Settings();
        std::string error;
        if (index < 0 || index >= settings.boardCount) {
            error = NoSuchBoard(settings, index);
        } else if (std::unique_ptr<CI2cdevBoard> board = CI2cdevBoard::Connect(settings, index, error)) {
            // Ownership passes to the list; the caller gets the pointer Add returns.
            return g_liveBoards.Add(std::move(board));
        }
        // Reached for a bad index and for a refused connect, both of which leave their reason in
        // error.
        t_lastError = error;
        WriteI2cdevLog(settings.logFile, "board " + std::to_string(index) + " not connected: " + error);
    } catch (const std::exception& e) {
        // An exception leaves its text for the caller only; the log line above is not written for
        // it.
        t_lastError = std::string("board ") + std::to_string(index) + " not connected: " + e.what();
    } catch (...) {
        t_lastError = "board " + std::to_string(index) + " not connected";
    }
    return nullptr;
}

// The board is not deleted here: the pointer goes to the list that owns it, and what Remove
// reports becomes 1 or 0.
__attribute__((visibility("default"))) int DisconnectBridgeBoard(IKVBridgeBoard* board) {
    if (!board) return 0;
    return g_liveBoards.Remove(board) ? 1 : 0;
}

__attribute__((visibility("default"))) int GetBridgeboardDllVer(void) {
    return static_cast<int>(KVPackVersion(OMNIBURN_FILE_VERSION));
}

__attribute__((visibility("default"))) void* GetPrivateSymbol(void) { return nullptr; }

// The pointer refers to the calling thread's own string, so copy the text before that thread
// connects again.
__attribute__((visibility("default"))) const char* GetLastBridgeError(void) { return t_lastError.c_str(); }

// Filled by GetBoardCount: empty before the first listing, and to be copied before the next one
// rebuilds it.
__attribute__((visibility("default"))) const char* GetListingProblems(void) { return g_problems.c_str(); }
}
