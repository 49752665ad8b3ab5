// The I2C module base: the six byte and word shorthands are transfers of
// the module's own general ones, and I2CMultiRw performs every element.
#include "boardframe/I2CModuleFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/CaseName.h"

namespace {

// A module that records every general transfer; a read returns the device's bytes.
class CRecordingI2C : public CKVI2CModuleFrame {
public:
    // The transaction is stored as a copy, taken on entry. For a read it therefore shows the
    // buffer before the device's bytes are put in.
    struct STransfer {
        bool read;
        int bus;
        __I2CTRANSACTION t;
    };
    std::vector<STransfer> transfers;
    std::vector<uint8_t> device = {0xFF, 0xFE};
    // What a transfer returns unless its slave is the failing one.
    int answer = KV_BB_SUCCESS;
    unsigned char failingSlave = 0xFF;  // transfers to it answer KV_BB_ADDRESS_NACK

protected:
    int OnHLWrite(int bus, __I2CTRANSACTION* t) override { return Record(false, bus, t); }
    int OnHLRead(int bus, __I2CTRANSACTION* t) override {
        // Recorded first, so a transfer that fails is counted too. Data is copied on success
        // alone, and no further than both the length asked for and the bytes the device has.
        const int result = Record(true, bus, t);
        if (result == KV_BB_SUCCESS) std::memcpy(t->data, device.data(), std::min<size_t>(t->dataLen, device.size()));
        return result;
    }
    int OnGetCurrentFrequency(int, __EKVI2CFrequency*, unsigned int*) override { return KV_BB_NOT_IMPLEMENTED; }
    int OnGetFrequencyCapability(int, unsigned long*, unsigned int*) override { return KV_BB_NOT_IMPLEMENTED; }
    int OnSetFrequency(int, __EKVI2CFrequency, unsigned int) override { return KV_BB_NOT_IMPLEMENTED; }
    int OnScanSlaveDevice(int, __I2CSLAVEADDR*) override { return KV_BB_NOT_IMPLEMENTED; }
    int OnGetBusCount() override { return 1; }
    // No hook in this class throws on purpose, so there is nothing to note here.
    void OnEntryFailed(const std::string&) noexcept override {}

private:
    int Record(bool read, int bus, const __I2CTRANSACTION* t) {
        transfers.push_back({read, bus, *t});
        // The failing slave takes precedence over the general answer.
        return t->slaveAddr == failingSlave ? KV_BB_ADDRESS_NACK : answer;
    }
};

struct SShorthandCase {
    const char* what;
    // Takes the interface and not the recording class, so the call goes through the public slot
    // and the frame's translation into a transfer.
    std::function<int(IKVI2CModule&)> call;  // on bus 3, slave 0x40
    bool read;
    uint8_t registerBytes;
    unsigned reg;
    std::vector<uint8_t> written;  // for a read: its length in zeros
    int answer;                    // with the device holding 0xFF, 0xFE
};
void PrintTo(const SShorthandCase& c, std::ostream* out) { *out << c.what; }

class Shorthands : public ::testing::TestWithParam<SShorthandCase> {};

// Checks both sides of a shorthand: the value it returns, and the single general transfer it was
// turned into, with bus, slave, register and length.
TEST_P(Shorthands, AreOneTransferOfTheGeneralOnes) {
    const SShorthandCase& c = GetParam();
    CRecordingI2C module;
    EXPECT_EQ(c.call(module), c.answer);
    ASSERT_EQ(module.transfers.size(), 1u);
    const CRecordingI2C::STransfer& done = module.transfers[0];
    EXPECT_EQ(done.read, c.read);
    EXPECT_EQ(done.bus, 3);
    EXPECT_EQ(done.t.slaveAddr, 0x40);
    EXPECT_EQ(done.t.regAddrLen, c.registerBytes);
    EXPECT_EQ(done.t.regAddr, c.reg);
    // Has to stop the test on a mismatch, as the length bounds the comparison below. A read is
    // checked by length alone, since its buffer was recorded before being filled.
    ASSERT_EQ(done.t.dataLen, c.written.size());
    if (!c.read) {
        EXPECT_EQ(std::vector<uint8_t>(done.t.data, done.t.data + done.t.dataLen), c.written);
    }
}

// The get shorthands return data and error codes through the same int, so a failed transfer must
// come back as its code and not be built into a value from the buffer.
TEST_P(Shorthands, HandAFailureOnUnchanged) {
    CRecordingI2C module;
    module.answer = KV_BB_ADDRESS_NACK;
    EXPECT_EQ(GetParam().call(module), KV_BB_ADDRESS_NACK);
}

// Word data goes high byte first in both directions: 0x1234 is written as 0x12, 0x34, and the
// device's 0xFF, 0xFE read as 0xFF * 256 + 0xFE = 0xFFFE. A byte of 0xFF must come back as 255 and
// not be sign-extended to -1.
INSTANTIATE_TEST_SUITE_P(
    Frame, Shorthands,
    ::testing::Values(
        SShorthandCase{"put byte data", [](IKVI2CModule& m) { return m.I2CPutByteData(3, 0x40, 0x20, 0xA5); }, false,
                       1, 0x20, {0xA5}, KV_BB_SUCCESS},
        SShorthandCase{"put word data high byte first",
                       [](IKVI2CModule& m) { return m.I2CPutWordData(3, 0x40, 0x21, 0x1234); }, false, 1, 0x21,
                       {0x12, 0x34}, KV_BB_SUCCESS},
        SShorthandCase{"get byte data is the byte, never a code",
                       [](IKVI2CModule& m) { return m.I2CGetByteData(3, 0x40, 0x22); }, true, 1, 0x22, {0}, 0xFF},
        SShorthandCase{"get word data is first byte times 256 plus second",
                       [](IKVI2CModule& m) { return m.I2CGetWordData(3, 0x40, 0x23); }, true, 1, 0x23, {0, 0},
                       0xFFFE},
        SShorthandCase{"put byte has no register", [](IKVI2CModule& m) { return m.I2CPutByte(3, 0x40, 0x5A); }, false,
                       0, 0, {0x5A}, KV_BB_SUCCESS},
        SShorthandCase{"get byte has no register", [](IKVI2CModule& m) { return m.I2CGetByte(3, 0x40); }, true, 0, 0,
                       {0}, 0xFF}),
    CaseName());

I2CTRANSACTION_PACK Pack(int direction, unsigned char slave) {
    I2CTRANSACTION_PACK pack{};
    pack.direction = direction;
    pack.transaction.slaveAddr = slave;
    pack.transaction.regAddrLen = 1;
    pack.transaction.dataLen = 1;
    // A value no transfer here returns, so an element whose result was left unset is noticed.
    pack.result = 12345;
    return pack;
}

TEST(MultiRw, PerformsEveryElementInOrderAndKeepsEachResult) {
    CRecordingI2C module;
    // The failure sits in the middle element, so the third shows whether the loop goes on after
    // it.
    module.failingSlave = 0x41;
    // Direction 0 is a write and 1 a read, which the loop at the end compares with what was
    // recorded.
    I2CTRANSACTION_PACK packs[3] = {Pack(0, 0x40), Pack(1, 0x41), Pack(1, 0x42)};
    EXPECT_EQ(module.I2CMultiRw(0, packs, 3), KV_BB_SUCCESS);
    EXPECT_EQ(packs[0].result, KV_BB_SUCCESS);
    EXPECT_EQ(packs[1].result, KV_BB_ADDRESS_NACK);
    EXPECT_EQ(packs[2].result, KV_BB_SUCCESS);
    EXPECT_EQ(packs[2].transaction.data[0], 0xFF) << "the element after the failure was read";
    ASSERT_EQ(module.transfers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(module.transfers[i].read, packs[i].direction != 0);
        EXPECT_EQ(module.transfers[i].t.slaveAddr, packs[i].transaction.slaveAddr);
    }
}

// A null array is refused only when the count says there are elements in it. With a count of 0
// there is nothing to do and the call succeeds. Neither case may reach the general transfers,
// hence the empty record.
TEST(MultiRw, ElementsWithoutAnArrayAreRefusedAndNoneAreNothing) {
    CRecordingI2C module;
    EXPECT_EQ(module.I2CMultiRw(0, nullptr, 2), KV_BB_BAD_PARAMETER);
    EXPECT_EQ(module.I2CMultiRw(0, nullptr, 0), KV_BB_SUCCESS);
    EXPECT_TRUE(module.transfers.empty());
}

}  // namespace
