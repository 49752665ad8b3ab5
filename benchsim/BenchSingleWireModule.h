#pragma once
// "KVExtGSOWModule" of a simulated board: sends a single-wire pattern to
// the board's chip at the configured bit timing, and returns what the chip
// answered. A send before any GSOWConfigure is refused.

#include <vector>

#include "benchsim/BoardContext.h"
#include "boardframe/GSOWModuleFrame.h"

namespace benchsim {

class CBenchSingleWireModule : public CKVGSOWModuleFrame {
public:
    explicit CBenchSingleWireModule(CBoardContext& board) : m_board(board) {}

protected:
    int OnSend(void* pattern, int flags) override;
    int OnReceive(void* buffer, int size) override;
    int OnConfigure(int value, int mode) override;
    int OnGetConfiguration(int* value, int* mode) override;
    void OnEntryFailed(const std::string& line) noexcept override { m_board.LogFailure(line); }

private:
    CBoardContext& m_board;
    int m_value = 0;  // 0: not configured
    int m_mode = 0;
    std::vector<uint8_t> m_answer;
};

}  // namespace benchsim
