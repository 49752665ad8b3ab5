#pragma once
// The bridge board a front end holds, opened and released through Hublane.

#include <string>
#include <vector>

#include "omniburn/core/board/BoardLabel.h"
#include "shared/KVBridgeBoard.h"

// One listing of the boards every board library offers.
struct BoardListing {
    // "board name | device path | library | description", in board-index order.
    std::vector<std::string> lines;
    // What a board library could not list or refused of its settings, one
    // each ("Droidpipe: no adb server: ..."): the list may lack boards.
    std::vector<std::string> problems;
};

class BridgeConnection {
public:
    BridgeConnection() = default;
    ~BridgeConnection() { Disconnect(); }
    BridgeConnection(const BridgeConnection&) = delete;
    BridgeConnection& operator=(const BridgeConnection&) = delete;

    // Releases the held board, then opens board `index`; null when it cannot
    // be opened, and LastError() says why.
    IKVBridgeBoard* Connect(int index);
    void Disconnect();
    // The board's device went away: drop the handle without releasing it.
    void Forget();

    IKVBridgeBoard* Board() const { return m_board; }
    bool IsConnected() const { return m_board != nullptr; }
    // The board's device path from its own record; empty without one.
    const std::string& DevicePath() const { return m_devicePath; }
    // The connected board as the operator tells it apart; empty when none is.
    const BoardLabel& Label() const { return m_label; }
    // The board's line as the board listing shows it ("board name | device
    // path | library | description"), from its own record.
    const std::string& Description() const { return m_label.full; }
    // Why the last Connect opened no board (the board library's reason); "" after one that did.
    const std::string& LastError() const { return m_lastError; }

    // The boards every board library offers now. Asks every library,
    // once: it may take a while (Droidpipe probes its devices), so the
    // window calls it off its own thread.
    static BoardListing ListBoards();

private:
    IKVBridgeBoard* m_board = nullptr;
    std::string m_devicePath;
    BoardLabel m_label;
    std::string m_lastError;
};
