/*
 * Builds the byte and word shorthands as transfer records on the stack and hands them to the
 * board's OnHLWrite or OnHLRead. Calling the hooks directly means one guard, that of the slot
 * called, surrounds the whole shorthand; OnMultiRw goes through the guarded public transfers
 * instead.
 */
#include "boardframe/I2CModuleFrame.h"

namespace {

// The record of a shorthand: `registerBytes` 1 or 0, `length` 1 or 2. Only
// the first `length` data bytes count, so the other 254 are left as they
// are: this is every register access of a plug-in.
__I2CTRANSACTION Shorthand(unsigned char slave, uint8_t registerBytes, unsigned char reg, uint16_t length) {
    __I2CTRANSACTION t;
    t.slaveAddr = slave;
    t.regAddrLen = registerBytes;
    t.regAddr = reg;
    t.dataLen = length;
    return t;
}

}  // namespace

int CKVI2CModuleFrame::OnPutByteData(int bus, unsigned char slave, unsigned char reg, unsigned char value) {
    __I2CTRANSACTION t = Shorthand(slave, 1, reg, 1);
    t.data[0] = value;
    return OnHLWrite(bus, &t);
}

int CKVI2CModuleFrame::OnPutWordData(int bus, unsigned char slave, unsigned char reg, unsigned short value) {
    __I2CTRANSACTION t = Shorthand(slave, 1, reg, 2);
    // High byte first: 0x1234 is stored as 0x12, then 0x34.
    t.data[0] = static_cast<uint8_t>(value >> 8);
    t.data[1] = static_cast<uint8_t>(value);
    return OnHLWrite(bus, &t);
}

int CKVI2CModuleFrame::OnGetByteData(int bus, unsigned char slave, unsigned char reg) {
    __I2CTRANSACTION t = Shorthand(slave, 1, reg, 1);
    const int result = OnHLRead(bus, &t);
    // The data bytes are unset until a read succeeds, so they are looked at only when the result
    // is not negative.
    return result < 0 ? result : t.data[0];
}

int CKVI2CModuleFrame::OnGetWordData(int bus, unsigned char slave, unsigned char reg) {
    __I2CTRANSACTION t = Shorthand(slave, 1, reg, 2);
    const int result = OnHLRead(bus, &t);
    // 0x12 and 0x34 give 18 * 256 + 52 = 4660, which is 0x1234; a value is never negative, so it
    // cannot pass for a failure.
    return result < 0 ? result : t.data[0] * 256 + t.data[1];
}

int CKVI2CModuleFrame::OnPutByte(int bus, unsigned char slave, unsigned char value) {
    __I2CTRANSACTION t = Shorthand(slave, 0, 0, 1);
    t.data[0] = value;
    return OnHLWrite(bus, &t);
}

int CKVI2CModuleFrame::OnGetByte(int bus, unsigned char slave) {
    __I2CTRANSACTION t = Shorthand(slave, 0, 0, 1);
    const int result = OnHLRead(bus, &t);
    return result < 0 ? result : t.data[0];
}

int CKVI2CModuleFrame::OnMultiRw(int bus, I2CTRANSACTION_PACK* packs, int count) {
    if (!packs && count > 0) return KV_BB_BAD_PARAMETER;
    // An element that throws gets KV_BB_UNKNOWN_ERROR as its result and the next ones still run,
    // so success here says nothing of the single transfers.
    for (int i = 0; i < count; ++i)
        packs[i].result = packs[i].direction ? I2CHLRead(bus, &packs[i].transaction)
                                             : I2CHLWrite(bus, &packs[i].transaction);
    return KV_BB_SUCCESS;
}
