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
        m_label = BoardLabel{"", "board " + std::to_string(index), "", ""};
    }
    return m_board;
}

std::vector<std::string> BridgeConnection::ListBoards() {
    // One listing: each board library lists its boards once.
    std::vector<std::string> boards;
    std::string_view lines = GetBridgeDescriptions();
    for (size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1))
        boards.emplace_back(lines.substr(0, end));
    return boards;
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
