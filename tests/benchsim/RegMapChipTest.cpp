// The register-map test chip on a real bench: one or two address bytes, an
// address pointer that reads continue from, and refused addresses.
#include <gtest/gtest.h>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

// Talks to the register-map chip through the I2C module of a connected bench board. A test calls
// Open with the keys that shape the chip, then writes registers and reads them back; the fixture
// keeps the board and releases it afterwards. The parameterized class reuses this for transfers
// whose address may be refused. The chip's pointer is shared state between the calls of a test, so
// their order matters.
class RegMapChip : public BenchTest {
protected:
    IKVI2CModule* Open(const std::string& keys) {
        WriteBench("[Board0]\nChip=regmap256\n" + keys);
        m_board = Connect();
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value. The null returned below lets the test stop itself.
        EXPECT_NE(m_board, nullptr) << BenchLog();
        return m_board ? m_board->GetI2CModule() : nullptr;
    }
    void TearDown() override {
        // Runs after a failed assertion too, so the board is let go in either case. It is null
        // when the connect failed.
        if (m_board) Disconnect(m_board);
    }
    IKVBridgeBoard* m_board = nullptr;
};

TEST_F(RegMapChip, OneAddressByte) {
    IKVI2CModule* i2c = Open("Address=0x33\n");
    ASSERT_NE(i2c, nullptr);
    __I2CTRANSACTION write = Transfer(0x33, 1, 0xFE, {1, 2, 3, 4});
    // Starting at 0xFE, the four values land in registers 0xFE, 0xFF, 0x00 and 0x01.
    ASSERT_EQ(i2c->I2CHLWrite(0, &write), KV_BB_SUCCESS);
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x33, 0xFF), 2);
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x33, 0x00), 3) << "the pointer wraps after register 255";
    // A read without register continues where the pointer stands.
    __I2CTRANSACTION read = Transfer(0x33, 0, 0, {0, 0});
    ASSERT_EQ(i2c->I2CHLRead(0, &read), KV_BB_SUCCESS);
    // The read of register 0 left the pointer at 1, which holds the 4; register 2 was never
    // written. A read inserted before this one would shift the result.
    EXPECT_EQ(Data(read), (std::vector<uint8_t>{4, 0}));
    // 0x50 is where the chip answers without an Address key; here it has moved to 0x33 and nobody
    // acknowledges.
    EXPECT_EQ(i2c->I2CGetByteData(0, 0x50, 0), KV_BB_ADDRESS_NACK);
}

struct STwoByteCase {
    const char* what;
    unsigned alen;
    unsigned reg;
    int result;
};

class RegMapTwoAddressBytes : public RegMapChip, public ::testing::WithParamInterface<STwoByteCase> {};

TEST_P(RegMapTwoAddressBytes, AddressHighByteFirst) {
    IKVI2CModule* i2c = Open("AddressBytes=2\n");
    ASSERT_NE(i2c, nullptr);
    __I2CTRANSACTION write = Transfer(0x50, GetParam().alen, GetParam().reg, {0x5A});
    EXPECT_EQ(i2c->I2CHLWrite(0, &write), GetParam().result);
    // Always reads the valid register 0x12, whatever the case wrote to, to show whether the value
    // landed there.
    __I2CTRANSACTION read = Transfer(0x50, 2, 0x0012, {0});
    ASSERT_EQ(i2c->I2CHLRead(0, &read), KV_BB_SUCCESS);
    EXPECT_EQ(read.data[0], GetParam().result == KV_BB_SUCCESS ? 0x5A : 0x00);
}

// The register goes out as 00 12 in the first case and as 01 12 in the second, which is 274 and
// beyond the last register. In the third the single byte 12 becomes the high byte and the data
// byte 5A the low one, giving 0x125A, also refused.
INSTANTIATE_TEST_SUITE_P(
    Benchsim, RegMapTwoAddressBytes,
    ::testing::Values(STwoByteCase{"register 0x12", 2, 0x0012, KV_BB_SUCCESS},
                      STwoByteCase{"beyond register 255", 2, 0x0112, KV_BB_DATA_NACK},
                      STwoByteCase{"one byte is taken as the high byte", 1, 0x12, KV_BB_DATA_NACK}),
    CaseName());

TEST_F(RegMapChip, TwoAddressBytesWithoutRegisterField) {
    IKVI2CModule* i2c = Open("AddressBytes=2\n");
    ASSERT_NE(i2c, nullptr);
    // With no register field the chip takes its address from the data: 00 40 sets the pointer,
    // then AA and BB go to registers 0x40 and 0x41.
    __I2CTRANSACTION raw = Transfer(0x50, 0, 0, {0x00, 0x40, 0xAA, 0xBB});
    ASSERT_EQ(i2c->I2CHLWrite(0, &raw), KV_BB_SUCCESS);
    __I2CTRANSACTION read = Transfer(0x50, 2, 0x0040, {0, 0});
    ASSERT_EQ(i2c->I2CHLRead(0, &read), KV_BB_SUCCESS);
    EXPECT_EQ(Data(read), (std::vector<uint8_t>{0xAA, 0xBB}));
}

}  // namespace
