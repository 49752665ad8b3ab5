#pragma once
// The boards a board library has handed out and not yet taken back. The
// ones nobody disconnected are destroyed, newest first, with the list: when
// the process ends or the library is unloaded.

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "shared/KVBridgeBoard.h"

template <typename Board>
class KVLiveBoards {
public:
    ~KVLiveBoards() {
        std::lock_guard lock(m_mutex);
        while (!m_boards.empty()) m_boards.pop_back();
    }
    IKVBridgeBoard* Add(std::unique_ptr<Board> board) {
        std::lock_guard lock(m_mutex);
        m_boards.push_back(std::move(board));
        return m_boards.back().get();
    }
    // Destroys the board, outside the lock; false for one this list does not hold.
    bool Remove(IKVBridgeBoard* board) {
        std::unique_ptr<Board> found;
        {
            std::lock_guard lock(m_mutex);
            const auto it = std::find_if(m_boards.rbegin(), m_boards.rend(), [board](const auto& live) {
                return static_cast<IKVBridgeBoard*>(live.get()) == board;
            });
            if (it == m_boards.rend()) return false;
            found = std::move(*it);
            m_boards.erase(std::next(it).base());
        }
        return true;
    }
    // Calls `visit` with every live board, under the list's lock.
    template <typename Visit>
    void ForEach(Visit&& visit) {
        std::lock_guard lock(m_mutex);
        for (const auto& board : m_boards) visit(*board);
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Board>> m_boards;
};
