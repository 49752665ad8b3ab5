/*
 * Joins the boards of the configured libraries into one run of global indices, with each public
 * call holding the same mutex. A lookup rereads the settings, loads libraries it has not met
 * before and adds up their board counts until the index falls inside one. Connect records each
 * opened board with its library, and Disconnect relies on that record to release it through the
 * right one. Function try blocks turn exceptions into plain failure values. Returned texts live in
 * members, so a pointer holds until the call that rebuilds its member.
 */
#include "hublane/BridgeDirectory.h"

#include "hublane/HublaneConfig.h"
#include "shared/common/ExceptionText.h"
#include "shared/KVResult.h"

namespace hublane {

std::string OfferedBoards(int count) {
    if (count <= 0) return "the board libraries offer no board";
    if (count == 1) return "the board libraries offer one board, board 0";
    return "the board libraries offer " + std::to_string(count) + " boards, 0 to " + std::to_string(count - 1);
}

// The object is allocated and never deleted, so no destructor runs at process exit; the static's
// initialisation is thread-safe, so two first callers get the same object.
CBridgeDirectory& CBridgeDirectory::Instance() {
    static CBridgeDirectory* directory = new CBridgeDirectory;
    return *directory;
}

CBoardLibrary* CBridgeDirectory::Library(const std::string& path) {
    auto found = m_libraries.find(path);
    if (found == m_libraries.end()) found = m_libraries.emplace(path, CBoardLibrary::Load(path, m_log)).first;
    // The raw pointer stays good because entries are not erased, even when a path later drops out
    // of the settings.
    return found->second.get();
}

std::vector<std::string> CBridgeDirectory::LibraryPaths() {
    const SHublaneConfig config = ReadHublaneConfig(HublaneHome());
    m_log.SetFile(config.logFile);
    // A read without a problem clears m_lastProblem, so the same problem is logged again if it
    // comes back. A config with a problem carries no log file, so this line goes to standard
    // error.
    if (!config.problem.empty() && config.problem != m_lastProblem)
        m_log.Write(config.problem + "; using " + DEFAULT_BOARD_LIBRARIES);
    m_lastProblem = config.problem;
    return config.libraries;
}

// With libraries of 2 and 3 boards, index 3 fails the first test (3 - 0 is not below 2), base
// becomes 2, and 3 - 2 = 1 picks board 1 of the second library. `total` is written only when no
// library holds the index, since an early return has not asked the rest.
CBridgeDirectory::SPlace CBridgeDirectory::Find(int index, int* total, std::string* problems) {
    int base = 0;
    if (problems) problems->clear();
    for (const std::string& path : LibraryPaths()) {
        CBoardLibrary* library = Library(path);
        if (!library) continue;
        const int count = library->BoardCount(m_log);
        if (problems) *problems += library->ListingProblems();
        if (index >= base && index - base < count) return {library, index - base};
        base += count;
    }
    if (total) *total = base;
    return {};
}

IKVBridgeBoard* CBridgeDirectory::Connect(int index, std::string& reason) try {
    std::lock_guard lock(m_mutex);
    reason.clear();
    if (index < 0) {
        m_log.Write("ConnectToBridge(" + std::to_string(index) + "): board indices start at 0");
        reason = "no board " + std::to_string(index) + ": board indices start at 0";
        return nullptr;
    }
    int total = 0;
    std::string problems;
    const SPlace place = Find(index, &total, &problems);
    if (!place.library) {
        m_log.Write("no board " + std::to_string(index) + " to connect: the board libraries offer " +
                    std::to_string(total));
        reason = "no board " + std::to_string(index) + ": " + OfferedBoards(total);
        // What the libraries could not list may be why.
        if (!problems.empty()) {
            // Dropping the last newline first keeps a trailing separator out: "a\nb\n" becomes "a;
            // b".
            problems.pop_back();
            for (size_t at; (at = problems.find('\n')) != std::string::npos;) problems.replace(at, 1, "; ");
            reason += " (" + problems + ")";
        }
        return nullptr;
    }
    IKVBridgeBoard* board = place.library->Connect(place.index, m_log, reason);
    if (!board) return nullptr;
    // Disconnect accepts only boards entered here.
    m_boards[board] = place.library;
    const BRIDGEDEVICEINFO* info = place.library->Info(board, m_log);
    m_log.Write("connected board " + std::to_string(index) + ": " +
                (info ? DescribeBoard(*info, place.library->Path()) : place.library->Path()));
    return board;
} catch (...) {
    Failed("ConnectToBridge");
    // Building this text can throw in turn, for instance without memory; the inner catch keeps
    // that from leaving the handler.
    try {
        reason = std::string("ConnectToBridge failed with ") + KVExceptionText();
    } catch (...) {
    }
    return nullptr;
}

int CBridgeDirectory::Disconnect(IKVBridgeBoard* board) try {
    std::lock_guard lock(m_mutex);
    // A null board takes the same path as an unknown one.
    const auto found = board ? m_boards.find(board) : m_boards.end();
    if (found == m_boards.end()) {
        m_log.Write("DisconnectBridge: not a board that Hublane connected");
        return KV_BB_BAD_PARAMETER;
    }
    CBoardLibrary* library = found->second;
    // The entry goes before the library is called, so a second call with the same pointer is
    // refused and does not reach the library.
    m_boards.erase(found);
    library->Disconnect(board, m_log);
    return KV_BB_SUCCESS;
} catch (...) {
    Failed("DisconnectBridge");
    return KV_BB_UNKNOWN_ERROR;
}

int CBridgeDirectory::Count() try {
    std::lock_guard lock(m_mutex);
    int total = 0;
    // Index -1 lies below every base, so Find walks all libraries and leaves the full sum in
    // `total`.
    Find(-1, &total, &m_problems);
    return total;
} catch (...) {
    Failed("GetBridgeCount");
    return 0;
}

const char* CBridgeDirectory::DescribeAll() try {
    std::lock_guard lock(m_mutex);
    m_descriptions.clear();
    m_problems.clear();
    for (const std::string& path : LibraryPaths()) {
        CBoardLibrary* library = Library(path);
        if (!library) continue;
        const int count = library->BoardCount(m_log);
        m_problems += library->ListingProblems();
        // A board without a description still adds its newline, which keeps the lines in step with
        // the global indices.
        for (int i = 0; i < count; ++i) m_descriptions += library->Describe(i, m_log) + "\n";
    }
    return m_descriptions.c_str();
} catch (...) {
    Failed("GetBridgeDescriptions");
    m_descriptions.clear();
    return m_descriptions.c_str();
}

const char* CBridgeDirectory::Describe(int index) try {
    std::lock_guard lock(m_mutex);
    if (index < 0) return nullptr;
    const SPlace place = Find(index, nullptr);
    if (!place.library) return nullptr;
    m_description = place.library->Describe(place.index, m_log);
    return m_description.empty() ? nullptr : m_description.c_str();
} catch (...) {
    Failed("GetBridgeDescription");
    return nullptr;
}

const char* CBridgeDirectory::Problems() try {
    std::lock_guard lock(m_mutex);
    // The copy keeps the returned text unchanged when a later Count or DescribeAll rewrites
    // m_problems.
    m_problemsShown = m_problems;
    return m_problemsShown.c_str();
} catch (...) {
    Failed("GetBridgeProblems");
    return "";
}

// Called from catch handlers. Logging may throw as well, and leaving a noexcept function that way
// would end the process, so the message is given up instead.
void CBridgeDirectory::Failed(const char* exportName) noexcept {
    try {
        m_log.Write(std::string(exportName) + " failed with " + KVExceptionText());
    } catch (...) {
    }
}

}  // namespace hublane
