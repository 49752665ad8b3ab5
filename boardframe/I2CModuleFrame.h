#pragma once
// The base of a board's I2C module. Every slot of IKVI2CModule is the
// frame's, under the entry guard; a board implements the general
// transfers (OnHLWrite, OnHLRead) and the bus's own answers, and gets the
// six byte and word shorthands built on the transfers: a one-byte
// register address (none for I2CPutByte and I2CGetByte), one or two data
// bytes, high byte first, through the module's own OnHLWrite or OnHLRead
// (so that a failure is named after the slot the caller called). A board
// whose bus does them otherwise overrides them.

#include "boardframe/EntryGuard.h"
#include "shared/KVBridgeBoard.h"

class KV_BOARD_FRAME_CLASS CKVI2CModuleFrame : public IKVI2CModule, protected CKVEntryGuard {
public:
    int I2CPutByteData(int bus, unsigned char slave, unsigned char reg, unsigned char value) final {
        return Guard("I2CPutByteData", [&] { return OnPutByteData(bus, slave, reg, value); });
    }
    int I2CPutWordData(int bus, unsigned char slave, unsigned char reg, unsigned short value) final {
        return Guard("I2CPutWordData", [&] { return OnPutWordData(bus, slave, reg, value); });
    }
    int I2CGetByteData(int bus, unsigned char slave, unsigned char reg) final {
        return Guard("I2CGetByteData", [&] { return OnGetByteData(bus, slave, reg); });
    }
    int I2CGetWordData(int bus, unsigned char slave, unsigned char reg) final {
        return Guard("I2CGetWordData", [&] { return OnGetWordData(bus, slave, reg); });
    }
    int I2CPutByte(int bus, unsigned char slave, unsigned char value) final {
        return Guard("I2CPutByte", [&] { return OnPutByte(bus, slave, value); });
    }
    int I2CGetByte(int bus, unsigned char slave) final {
        return Guard("I2CGetByte", [&] { return OnGetByte(bus, slave); });
    }
    int I2CHLWrite(int bus, __I2CTRANSACTION* t) final {
        return Guard("I2CHLWrite", [&] { return OnHLWrite(bus, t); });
    }
    int I2CHLRead(int bus, __I2CTRANSACTION* t) final {
        return Guard("I2CHLRead", [&] { return OnHLRead(bus, t); });
    }
    int I2CMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) final {
        return Guard("I2CMultiRw", [&] { return OnMultiRw(bus, packs, count); });
    }
    int I2CGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) final {
        return Guard("I2CGetCurrentFrequency", [&] { return OnGetCurrentFrequency(bus, kind, kHz); });
    }
    int I2CGetFrqeuencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) final {
        return Guard("I2CGetFrqeuencyCapability", [&] { return OnGetFrequencyCapability(bus, kinds, maxKHz); });
    }
    int I2CSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) final {
        return Guard("I2CSetFrequency", [&] { return OnSetFrequency(bus, kind, kHz); });
    }
    int I2CScanSlaveDevice(int bus, __I2CSLAVEADDR* map) final {
        return Guard("I2CScanSlaveDevice", [&] { return OnScanSlaveDevice(bus, map); });
    }
    int I2CGetBusCount() final {
        return Guard("I2CGetBusCount", [&] { return OnGetBusCount(); });
    }

protected:
    virtual int OnHLWrite(int bus, __I2CTRANSACTION* t) = 0;
    virtual int OnHLRead(int bus, __I2CTRANSACTION* t) = 0;
    virtual int OnGetCurrentFrequency(int bus, __EKVI2CFrequency* kind, unsigned int* kHz) = 0;
    virtual int OnGetFrequencyCapability(int bus, unsigned long* kinds, unsigned int* maxKHz) = 0;
    virtual int OnSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) = 0;
    virtual int OnScanSlaveDevice(int bus, __I2CSLAVEADDR* map) = 0;
    virtual int OnGetBusCount() = 0;

    // The shorthands over OnHLWrite and OnHLRead. A read answers its
    // failure code unchanged, else the byte (0 to 255) or first byte x 256
    // + second byte.
    virtual int OnPutByteData(int bus, unsigned char slave, unsigned char reg, unsigned char value);
    virtual int OnPutWordData(int bus, unsigned char slave, unsigned char reg, unsigned short value);
    virtual int OnGetByteData(int bus, unsigned char slave, unsigned char reg);
    virtual int OnGetWordData(int bus, unsigned char slave, unsigned char reg);
    virtual int OnPutByte(int bus, unsigned char slave, unsigned char value);
    virtual int OnGetByte(int bus, unsigned char slave);
    // Each element in order through I2CHLRead (direction nonzero) or
    // I2CHLWrite, each a guarded transfer of its own, its result in the
    // element; 0 (nothing done for a count
    // below 1), or KV_BB_BAD_PARAMETER for elements without an array.
    virtual int OnMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count);
};
