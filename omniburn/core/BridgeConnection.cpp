/*
 * Holds at most one bridge board, with its device path and a description joined from its device
 * info. Connect drops the previous board first, so a failed attempt leaves a null board and empty
 * texts. ListBoards uses none of this state.
 */
#include "omniburn/core/BridgeConnection.h"

#include <string_view>

#include "shared/Hublane.h"

IKVBridgeBoard* BridgeConnection::Connect(int index) {
    Disconnect();
    m_board = ConnectToBridge(index);
    if (m_board) {
        if (const BRIDGEDEVICEINFO* info = m_board->GetBridgeboardInfo()) {
            auto text = [](const char* t) { return std::string(t ? t : ""); };
            m_devicePath = text(info->devicePath);
            m_description = text(info->boardName) + " | " + m_devicePath + " | " + text(info->libraryName);
            // The board's own description says what it is (its chip), unless it only repeats the name.
            if (!text(info->description).empty() && text(info->description) != text(info->boardName))
                m_description += " | " + text(info->description);
        }
    }
    return m_board;
}

std::vector<std::string> BridgeConnection::ListBoards() {
    // One listing: each board library lists its boards once.
    std::vector<std::string> boards;
    // Only text that ends in a newline becomes an entry: "A\nB\n" gives A and B.
    std::string_view lines = GetBridgeDescriptions();
    for (size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1))
        boards.emplace_back(lines.substr(0, end));
    return boards;
}

void BridgeConnection::Disconnect() {
    if (m_board) DisconnectBridge(m_board);
    Forget();
}

// Clears the fields without calling DisconnectBridge; Disconnect runs it last, once the board has
// been handed back.
void BridgeConnection::Forget() {
    m_board = nullptr;
    m_devicePath.clear();
    m_description.clear();
}
