#pragma once
// One board library, loaded once and driven only through its seven exports
// and the optional GetLastBridgeError.
// No call lets an exception or a failure escape: each answers a plain value
// and writes what went wrong to the log.

#include <memory>
#include <string>

#include "hublane/HublaneLog.h"
#include "shared/common/DynamicLibrary.h"
#include "shared/KVBoardLibrary.h"

namespace hublane {

class CBoardLibrary {
public:
    // Loads `path` and binds every export; null (and a log line) when the
    // file is missing, cannot be loaded or lacks an export.
    static std::unique_ptr<CBoardLibrary> Load(const std::string& path, const CHublaneLog& log);

    const std::string& Path() const { return m_library.Path(); }

    // GetBoardCount: rebuilds the library's list; a failure counts as no board.
    // The library's listing problems are then ListingProblems(), each
    // logged once while it lasts.
    int BoardCount(const CHublaneLog& log);
    // What the last BoardCount could not list or refused of the settings,
    // each line ended by '\n' (GetListingProblems); empty for none.
    const std::string& ListingProblems() const { return m_problems; }
    // GetBridgeInfo + ReleaseBridgeInfo: board name, device path and library
    // of board `index`, or empty when the library gives no description.
    std::string Describe(int index, const CHublaneLog& log);
    // ConnectBridgeBoard; null when the library opens no board, with
    // `reason` set to the library's own reason or, without one, Hublane's.
    IKVBridgeBoard* Connect(int index, const CHublaneLog& log, std::string& reason);
    // The board's GetBridgeboardInfo; null when it gives none.
    const BRIDGEDEVICEINFO* Info(IKVBridgeBoard* board, const CHublaneLog& log);
    // DisconnectBridgeBoard of a board this library created.
    int Disconnect(IKVBridgeBoard* board, const CHublaneLog& log);

private:
    struct SExports {
        PFN_GetBoardCount getBoardCount;
        PFN_GetBridgeInfo getBridgeInfo;
        PFN_ReleaseBridgeInfo releaseBridgeInfo;
        PFN_ConnectBridgeBoard connectBridgeBoard;
        PFN_DisconnectBridgeBoard disconnectBridgeBoard;
        PFN_GetBridgeboardDllVer getBridgeboardDllVer;
        PFN_GetPrivateSymbol getPrivateSymbol;
        PFN_GetLastBridgeError getLastBridgeError;  // optional: null when not exported
        PFN_GetListingProblems getListingProblems;  // optional: null when not exported
    };

    template <typename Call, typename Result>
    Result Guarded(const char* what, Result failed, const CHublaneLog& log, Call call);

    KVDynamicLibrary m_library;
    SExports m_exports{};
    std::string m_problems;
};

// The last field of a simulated board's line.
constexpr const char* SIMULATED_MARK = "SIMULATED";

// One line for a board record: "board name | device path | library[ |
// description][ | SIMULATED]".
std::string DescribeBoard(const BRIDGEDEVICEINFO& info, const std::string& libraryPath);

}  // namespace hublane
