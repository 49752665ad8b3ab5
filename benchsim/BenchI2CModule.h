#pragma once
// The I2C module of a simulated board: one bus (number 0) at 100 or
// 400 kHz. The byte and word shorthands are transfers like any other, and
// every transfer reaches the chips as bytes on the wire.

#include "benchsim/BoardContext.h"
#include "shared/KVBridgeBoard.h"

namespace benchsim {

class CBenchI2CModule : public IKVI2CModule {
public:
    explicit CBenchI2CModule(CBoardContext& board) : m_board(board) {}

    int I2CPutByteData(int bus, unsigned char slave, unsigned char reg, unsigned char value) override;
    int I2CPutWordData(int bus, unsigned char slave, unsigned char reg, unsigned short value) override;
    int I2CGetByteData(int bus, unsigned char slave, unsigned char reg) override;
    int I2CGetWordData(int bus, unsigned char slave, unsigned char reg) override;
    int I2CPutByte(int bus, unsigned char slave, unsigned char value) override;
    int I2CGetByte(int bus, unsigned char slave) override;
    int I2CHLWrite(int bus, __I2CTRANSACTION* t) override;
    int I2CHLRead(int bus, __I2CTRANSACTION* t) override;
    int I2CMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) override;
    int I2CGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) override;
    int I2CGetFrqeuencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) override;
    int I2CSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) override;
    int I2CScanSlaveDevice(int bus, __I2CSLAVEADDR* map) override;
    int I2CGetBusCount() override;

private:
    // One transfer, inside a call: checked, counted for faults, put on the
    // wire and traced. `live` false: the board is gone.
    int Transfer(bool live, int bus, __I2CTRANSACTION* t, bool read);
    // A shorthand transfer of up to two data bytes; reads leave them in `data`.
    int Shorthand(int bus, unsigned char slave, int regLen, unsigned char reg, int dataLen, uint8_t* data,
                  bool read);
    // The refusal every bus operation checks first, or KV_BB_SUCCESS.
    static int Refusal(bool live, int bus, bool argumentsValid);

    CBoardContext& m_board;
};

}  // namespace benchsim
