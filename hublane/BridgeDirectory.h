#pragma once
// The process-wide list of boards behind Hublane's exports: board libraries
// in the configured order, each loaded at most once, asked only as far as
// an index needs, and every open board remembered with the library that
// must release it.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hublane/BoardLibrary.h"
#include "hublane/HublaneLog.h"

namespace hublane {

class CBridgeDirectory {
public:
    // The one directory of the process; it lives until the process ends, so
    // board libraries are never unloaded under a board still in use.
    static CBridgeDirectory& Instance();

    // Board `index`, or null with `reason` saying why.
    IKVBridgeBoard* Connect(int index, std::string& reason);
    int Disconnect(IKVBridgeBoard* board);
    int Count();
    const char* Describe(int index);
    // Every board's line, each ended by '\n', asking each library once.
    const char* DescribeAll();
    // The listing problems of the libraries asked by the last Count or
    // DescribeAll, each line ended by '\n'.
    const char* Problems();

private:
    struct SPlace {
        CBoardLibrary* library = nullptr;
        int index = -1;  // index within that library
    };

    // Rereads the settings and finds global board `index`, asking the
    // libraries in order and stopping at the one that holds it; the
    // listing problems of the libraries asked go to `problems`.
    SPlace Find(int index, int* total, std::string* problems = nullptr);
    // Rereads the settings: the board libraries' paths, in board-index order.
    std::vector<std::string> LibraryPaths();
    CBoardLibrary* Library(const std::string& path);
    // An export that ended in an exception (no memory, a settings file that
    // cannot be read) writes why to the log; nothing is thrown to the caller.
    void Failed(const char* exportName) noexcept;

    std::mutex m_mutex;
    CHublaneLog m_log;
    std::map<std::string, std::unique_ptr<CBoardLibrary>> m_libraries;  // null: skipped once, never retried
    std::map<IKVBridgeBoard*, CBoardLibrary*> m_boards;
    std::string m_description;
    std::string m_descriptions;
    std::string m_problems, m_problemsShown;
    std::string m_lastProblem;  // logged once, not at every call
};

// "the board libraries offer 4 boards, 0 to 3": the range of board indices.
std::string OfferedBoards(int count);

}  // namespace hublane
