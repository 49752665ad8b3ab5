#pragma once
// "KVExtCustomizedCommandModule" of a simulated board: carries each command
// to the board's chip, which defines the codes it understands; a read
// command's bytes come back in the record's data.

#include "benchsim/BoardContext.h"
#include "shared/KVBridgeBoard.h"

namespace benchsim {

class CBenchCommandModule : public IKVExtCustomizedCommandModule {
public:
    enum : int { MAX_DATA_LENGTH = sizeof(__SKVCustomizedCommand::data) };

    explicit CBenchCommandModule(CBoardContext& board) : m_board(board) {}

    int GetSupportedCommandCount() override;
    int GetSupportedCommand(int index, unsigned int* code) override;
    int GetMaxDataLength() override;
    int ExecuteCommand(__SKVCustomizedCommand* command) override;

private:
    std::vector<uint32_t> Codes() const;

    CBoardContext& m_board;
};

}  // namespace benchsim
