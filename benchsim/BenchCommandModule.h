#pragma once
// "KVExtCustomizedCommandModule" of a simulated board: carries each command
// to the board's chip, which defines the codes it understands; a read
// command's bytes come back in the record's data.

#include "benchsim/BoardContext.h"
#include "boardframe/CommandModuleFrame.h"

namespace benchsim {

class CBenchCommandModule : public CKVCommandModuleFrame {
public:
    enum : int { MAX_DATA_LENGTH = sizeof(__SKVCustomizedCommand::data) };

    explicit CBenchCommandModule(CBoardContext& board) : m_board(board) {}

protected:
    int OnGetSupportedCommandCount() override;
    int OnGetSupportedCommand(int index, unsigned int* code) override;
    int OnGetMaxDataLength() override;
    int OnExecuteCommand(__SKVCustomizedCommand* command) override;
    void OnEntryFailed(const std::string& line) noexcept override { m_board.LogFailure(line); }

private:
    std::vector<uint32_t> Codes() const;

    CBoardContext& m_board;
};

}  // namespace benchsim
