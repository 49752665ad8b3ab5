#pragma once
// The GPIO module of a simulated board: 64 pins, each released (reads low)
// or driven at its latched level. Every change reaches the chips, which
// take their supply and their mode-entry signals from the pins.

#include "benchsim/BoardContext.h"
#include "boardframe/GPIOModuleFrame.h"

namespace benchsim {

class CBenchGPIOModule : public CKVGPIOModuleFrame {
public:
    explicit CBenchGPIOModule(CBoardContext& board) : m_board(board) {}

protected:
    int OnGetPinCount() override;
    int OnGetDirection(int pin, int* direction) override;
    int OnGetLevel(int pin, int* level) override;
    int OnReleaseAll() override;
    int OnSetDirection(int pin, int direction) override;
    int OnSetLevel(int pin, int level) override;
    void OnEntryFailed(const std::string& line) noexcept override { m_board.LogFailure(line); }

private:
    // The check every pin operation makes first; KV_BB_SUCCESS when it may go on.
    int Check(bool live, int pin, bool valueValid) const;
    // A pin query: `value` tells what to hand back through `out`.
    template <typename Value>
    int Query(const char* op, const char* key, int pin, int* out, Value value);

    CBoardContext& m_board;
};

}  // namespace benchsim
