/*
 * Loads a board library at run time and wraps its exported functions for the rest of the program.
 * Load yields an object only when the required exports are all found; BoardCount, Describe and
 * Connect then work by index, Info and Disconnect on a connected board. Calls into the library go
 * through Guarded, which turns an exception into a log line and a fallback value.
 */
#include "hublane/BoardLibrary.h"

#include <filesystem>

#include "shared/common/ExceptionText.h"
#include "shared/common/PackedVersion.h"

namespace hublane {
namespace {

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Library strings may be null; they are copied here, with null becoming empty.
std::string Text(const char* text) { return text ? text : ""; }

template <typename F>
bool Bind(KVDynamicLibrary& library, const char* name, F& slot, std::string& missing) {
    slot = library.Function<F>(name);
    // Only the first absent name is kept, which is the one Load logs.
    if (!slot && missing.empty()) missing = name;
    return slot != nullptr;
}

}  // namespace

// Builds "board | device path | library", then the optional parts. An absent or empty library name
// is replaced by the file name of libraryPath.
std::string DescribeBoard(const BRIDGEDEVICEINFO& info, const std::string& libraryPath) {
    const std::string library = info.libraryName && *info.libraryName ? info.libraryName : FileName(libraryPath);
    std::string line = Text(info.boardName) + " | " + Text(info.devicePath) + " | " + library;
    // The library's own description says what the board is (its chip, its maker's name for it).
    const std::string description = Text(info.description);
    // Left out when it would only repeat the board's name.
    if (!description.empty() && description != Text(info.boardName)) line += " | " + description;
    // Nothing a simulated board programs is real: its line says so.
    if (info.flag & KV_BOARD_FLAG_SIMULATED) line += " | " + std::string(SIMULATED_MARK);
    return line;
}

std::unique_ptr<CBoardLibrary> CBoardLibrary::Load(const std::string& path, const CHublaneLog& log) {
    std::error_code error;
    // The overload with an error code does not throw; a path that cannot be examined is treated as
    // missing.
    if (!std::filesystem::exists(path, error)) {
        log.Write("skipped board library " + path + ": no such file");
        return nullptr;
    }
    std::unique_ptr<CBoardLibrary> library(new CBoardLibrary);
    if (!library->m_library.Open(path)) {
        log.Write("skipped board library " + path + ": " + library->m_library.Error());
        return nullptr;
    }
    SExports& e = library->m_exports;
    std::string missing;
    Bind(library->m_library, KV_EXPORT_GET_BOARD_COUNT, e.getBoardCount, missing);
    Bind(library->m_library, KV_EXPORT_GET_BRIDGE_INFO, e.getBridgeInfo, missing);
    Bind(library->m_library, KV_EXPORT_RELEASE_BRIDGE_INFO, e.releaseBridgeInfo, missing);
    Bind(library->m_library, KV_EXPORT_CONNECT_BRIDGE_BOARD, e.connectBridgeBoard, missing);
    Bind(library->m_library, KV_EXPORT_DISCONNECT_BRIDGE_BOARD, e.disconnectBridgeBoard, missing);
    Bind(library->m_library, KV_EXPORT_GET_BRIDGEBOARD_DLL_VER, e.getBridgeboardDllVer, missing);
    Bind(library->m_library, KV_EXPORT_GET_PRIVATE_SYMBOL, e.getPrivateSymbol, missing);
    // Checked once after all the lookups, so from here on the required pointers are not null and
    // the other methods call them without testing.
    if (!missing.empty()) {
        log.Write("skipped board library " + path + ": it does not export " + missing);
        return nullptr;
    }
    // These two are optional: a null pointer is kept, and the callers test it before use.
    e.getLastBridgeError = library->m_library.Function<PFN_GetLastBridgeError>(KV_EXPORT_GET_LAST_BRIDGE_ERROR);
    e.getListingProblems = library->m_library.Function<PFN_GetListingProblems>(KV_EXPORT_GET_LISTING_PROBLEMS);
    // A throw here is logged and reads as version 0, but does not reject the library.
    const int version = library->Guarded("GetBridgeboardDllVer", 0, log, [&] { return e.getBridgeboardDllVer(); });
    log.Write("loaded board library " + path + " (version " + KVVersionText(static_cast<uint32_t>(version)) + ")");
    return library;
}

// Result is deduced from `failed`, which is why callers cast nullptr to the exact pointer type.
// The call's own result is passed on unchanged, so callers still check for null or negative
// values.
template <typename Call, typename Result>
Result CBoardLibrary::Guarded(const char* what, Result failed, const CHublaneLog& log, Call call) {
    try {
        return call();
    } catch (...) {
        log.Write(FileName(Path()) + ": " + what + " threw " + KVExceptionText());
    }
    return failed;
}

int CBoardLibrary::BoardCount(const CHublaneLog& log) {
    const int count = Guarded("GetBoardCount", 0, log, [&] { return m_exports.getBoardCount(); });
    std::string problems;
    if (m_exports.getListingProblems)
        problems = Text(Guarded("GetListingProblems", static_cast<const char*>(nullptr), log,
                                [&] { return m_exports.getListingProblems(); }));
    // Ends the last line like the others, since the loop takes only lines that end in '\n': "A\nB"
    // is handled as "A\n" and "B\n".
    if (!problems.empty() && problems.back() != '\n') problems += '\n';
    // Each problem is logged when it appears, not at every listing while it lasts.
    for (size_t begin = 0, end; (end = problems.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string line = problems.substr(begin, end - begin + 1);
        // The lookup keeps the line's '\n', so a new "port 1" is not taken for an old "port 12";
        // only the logged text drops it.
        if (m_problems.find(line) == std::string::npos) log.Write(FileName(Path()) + ": " + line.substr(0, line.size() - 1));
    }
    // Replaced even by an empty text, so a problem that goes away and later returns is logged
    // again.
    m_problems = problems;
    if (count < 0) {
        log.Write(FileName(Path()) + ": GetBoardCount answered " + std::to_string(count) + "; taken as no board");
        return 0;
    }
    return count;
}

std::string CBoardLibrary::Describe(int index, const CHublaneLog& log) {
    BRIDGEDEVICEINFO* info = Guarded("GetBridgeInfo", static_cast<BRIDGEDEVICEINFO*>(nullptr), log,
                                     [&] { return m_exports.getBridgeInfo(index); });
    // Null covers both a refusal and a throw; the caller gets an empty string.
    if (!info) {
        log.Write(FileName(Path()) + ": GetBridgeInfo(" + std::to_string(index) + ") gave no description");
        return {};
    }
    // The line is a copy, built before the release below; info must not be used after that.
    std::string line = DescribeBoard(*info, Path());
    Guarded("ReleaseBridgeInfo", 0, log, [&] { return m_exports.releaseBridgeInfo(info); });
    return line;
}

// On success `reason` is empty; on failure it holds text, either the library's own or the general
// message made below.
IKVBridgeBoard* CBoardLibrary::Connect(int index, const CHublaneLog& log, std::string& reason) {
    reason.clear();
    IKVBridgeBoard* board = Guarded("ConnectBridgeBoard", static_cast<IKVBridgeBoard*>(nullptr), log,
                                    [&] { return m_exports.connectBridgeBoard(index); });
    if (board) return board;
    // Asked at once, on the same thread: the library keeps its reason per thread.
    if (m_exports.getLastBridgeError)
        reason = Text(Guarded("GetLastBridgeError", static_cast<const char*>(nullptr), log,
                              [&] { return m_exports.getLastBridgeError(); }));
    const std::string opened = FileName(Path()) + ": ConnectBridgeBoard(" + std::to_string(index) + ") opened no board";
    log.Write(reason.empty() ? opened : opened + ": " + reason);
    if (reason.empty()) reason = opened;
    return nullptr;
}

// `board` must not be null: Guarded catches exceptions, not a call through a null pointer. The
// result is null when the call throws.
const BRIDGEDEVICEINFO* CBoardLibrary::Info(IKVBridgeBoard* board, const CHublaneLog& log) {
    return Guarded("GetBridgeboardInfo", static_cast<const BRIDGEDEVICEINFO*>(nullptr), log,
                   [&]() -> const BRIDGEDEVICEINFO* { return board->GetBridgeboardInfo(); });
}

// A throw gives 0 as well, so only the log tells it from a 0 that the library returned.
int CBoardLibrary::Disconnect(IKVBridgeBoard* board, const CHublaneLog& log) {
    return Guarded("DisconnectBridgeBoard", 0, log, [&] { return m_exports.disconnectBridgeBoard(board); });
}

}  // namespace hublane
