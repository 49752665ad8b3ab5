/*
 * Holds at most one board: Connect lets go of the old one, opens the new one and copies its path
 * and label out of the info record. ListBoards touches none of this state.
 */
#include "omniburn/core/board/BridgeConnection.h"

#include <string_view>

#include "shared/Hublane.h"

IKVBridgeBoard* BridgeConnection::Connect(int index) {
    Disconnect();
    m_board = ConnectToBridge(index);
    if (!m_board) {
        const char* reason = GetLastBridgeError();
        m_lastError = reason && *reason ? reason : "Hublane gives no reason";
        return nullptr;
    }
    m_lastError.clear();
    if (const BRIDGEDEVICEINFO* info = m_board->GetBridgeboardInfo()) {
        m_devicePath = info->devicePath ? info->devicePath : "";
        m_label = KVBoardLabel(*info);
    } else {
        // The board stays connected without a record; its index serves as the name, and the path
        // stays empty after the Disconnect above.
        m_label = BoardLabel{};
        m_label.name = "board " + std::to_string(index);
    }
    return m_board;
}

namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    // A line counts once its newline is found; text after the last newline is not listed.
    for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
        lines.emplace_back(text.substr(0, end));
    return lines;
}

}  // namespace

BoardListing BridgeConnection::ListBoards() {
    // One listing: each board library lists its boards once.
    BoardListing listing;
    listing.lines = Lines(GetBridgeDescriptions());
    listing.problems = Lines(GetBridgeProblems());
    return listing;
}

void BridgeConnection::Disconnect() {
    if (m_board) DisconnectBridge(m_board);
    Forget();
}

void BridgeConnection::Forget() {
    m_board = nullptr;
    m_devicePath.clear();
    m_label = {};
}
