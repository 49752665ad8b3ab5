#pragma once
// The I2C module of an i2c-dev board: one bus, number 0. A register access
// (the frame's byte and word shorthands among them) is one combined transfer (the register address, then a repeated start and
// the read), an address-only transfer an SMBus quick command, and the scan
// decides each address as i2cdetect does. The bus frequency cannot be set
// from user space: the board reports the one the kernel tells (or the
// settings give) and refuses any other.

#include <cstdint>

#include "i2cdev/BoardState.h"
#include "i2cdev/I2cAdapter.h"
#include "boardframe/I2CModuleFrame.h"

namespace i2cdev {

class CI2cdevI2CModule : public CKVI2CModuleFrame {
public:
    // `kHz` 0: the frequency is not known.
    CI2cdevI2CModule(CBoardState& board, CI2cAdapter& adapter, unsigned kHz)
        : m_board(board), m_adapter(adapter), m_kHz(kHz) {}

protected:
    int OnHLWrite(int bus, __I2CTRANSACTION* t) override;
    int OnHLRead(int bus, __I2CTRANSACTION* t) override;
    // Every element under one hold of the board's lock.
    int OnMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) override;
    int OnGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) override;
    int OnGetFrequencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) override;
    int OnSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) override;
    int OnScanSlaveDevice(int bus, __I2CSLAVEADDR* map) override;
    int OnGetBusCount() override { return 1; }
    void OnEntryFailed(const std::string& line) noexcept override { m_board.LogFailure(line); }

private:
    // Under the board's lock.
    int Refusal(int bus) const;
    int Transfer(int bus, __I2CTRANSACTION* t, bool read);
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
