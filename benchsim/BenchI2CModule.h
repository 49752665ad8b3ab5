#pragma once
// The I2C module of a simulated board: one bus (number 0) at 100 or
// 400 kHz. The byte and word shorthands are the frame's, transfers like any
// other, and every transfer reaches the chips as bytes on the wire.

#include "benchsim/BoardContext.h"
#include "boardframe/I2CModuleFrame.h"

namespace benchsim {

class CBenchI2CModule : public CKVI2CModuleFrame {
public:
    explicit CBenchI2CModule(CBoardContext& board) : m_board(board) {}

protected:
    int OnHLWrite(int bus, __I2CTRANSACTION* t) override;
    int OnHLRead(int bus, __I2CTRANSACTION* t) override;
    // One I2CMULTI line, then the elements' own lines, all in one call.
    int OnMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) override;
    int OnGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) override;
    int OnGetFrequencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) override;
    int OnSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) override;
    int OnScanSlaveDevice(int bus, __I2CSLAVEADDR* map) override;
    int OnGetBusCount() override;
    void OnEntryFailed(const std::string& line) noexcept override { m_board.LogFailure(line); }

private:
    // One transfer, inside a call: checked, counted for faults, put on the
    // wire and traced. `live` false: the board is gone.
    int Transfer(bool live, int bus, __I2CTRANSACTION* t, bool read);
    // The refusal every bus operation checks first, or KV_BB_SUCCESS.
    static int Refusal(bool live, int bus, bool argumentsValid);

    CBoardContext& m_board;
};

}  // namespace benchsim
