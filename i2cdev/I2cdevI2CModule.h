#pragma once
// The I2C module of an i2c-dev board: one bus, number 0. A register access
// is one combined transfer (the register address, then a repeated start and
// the read), an address-only transfer an SMBus quick command, and the scan
// decides each address as i2cdetect does. The bus frequency cannot be set
// from user space: the board reports the one the kernel tells (or the
// settings give) and refuses any other.

#include <cstdint>

#include "i2cdev/BoardState.h"
#include "i2cdev/I2cAdapter.h"
#include "shared/KVBridgeBoard.h"

namespace i2cdev {

class CI2cdevI2CModule : public IKVI2CModule {
public:
    // `kHz` 0: the frequency is not known.
    CI2cdevI2CModule(CBoardState& board, CI2cAdapter& adapter, unsigned kHz)
        : m_board(board), m_adapter(adapter), m_kHz(kHz) {}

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
    int I2CGetBusCount() override { return 1; }

private:
    // Under the board's lock.
    int Refusal(int bus) const;
    int Transfer(int bus, __I2CTRANSACTION* t, bool read);
    int Shorthand(int bus, unsigned char slave, int regLen, unsigned char reg, uint8_t* data, int length, bool read);
    int Claim(uint8_t slave);
    int Quick(uint8_t slave, bool read);
    bool Probe(uint8_t address, int& error);
    int Result(int error, bool read, const char* call);

    CBoardState& m_board;
    CI2cAdapter& m_adapter;
    unsigned m_kHz;
    int m_claimed = -1;  // the address the node's I2C_SLAVE last took
};

}  // namespace i2cdev
