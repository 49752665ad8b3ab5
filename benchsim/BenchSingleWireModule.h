#pragma once
// "KVExtGSOWModule" of a simulated board: sends a single-wire pattern to
// the board's chip at the configured bit timing, and returns what the chip
// answered. A send before any GSOWConfigure is refused.

#include <vector>

#include "benchsim/BoardContext.h"
#include "shared/KVBridgeBoard.h"

namespace benchsim {

class CBenchSingleWireModule : public IKVExtGSOWModule {
public:
    explicit CBenchSingleWireModule(CBoardContext& board) : m_board(board) {}

    int GSOWSend(void* pattern, int flags) override;
    int GSOWReceive(void* buffer, int size) override;
    int GSOWConfigure(int value, int mode) override;
    int GSOWGetConfiguration(int* value, int* mode) override;

private:
    CBoardContext& m_board;
    int m_value = 0;  // 0: not configured
    int m_mode = 0;
    std::vector<uint8_t> m_answer;
};

}  // namespace benchsim
