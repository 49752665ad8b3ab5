#include "omniburn/core/BridgeConnection.h"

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
    std::vector<std::string> boards;
    const int count = GetBridgeCount();
    for (int i = 0; i < count; ++i) {
        const char* description = GetBridgeDescription(i);
        boards.emplace_back(description ? description : "");
    }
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
