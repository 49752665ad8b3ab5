// The simulated 4631 in online-update mode, driven from the board's side
// as a plug-in would drive it: supply, start-up, the switch at register
// 0xF7, the ID, the firmware commands, and what survives a reconnect.
#include <chrono>
#include <thread>

#include "tests/benchsim/BenchTestSupport.h"
#include "tests/support/CaseName.h"

namespace {

// Drives a simulated chip from the board's side and checks at which address it answers and what it
// does with its firmware. Open connects, Switch moves the chip from its ordinary to its update
// address, and only then do the firmware commands behind Write and Read succeed. Supply cuts and
// restores the power, which ends update mode. Mode, firmware and write position are kept by the
// simulated chip, so each test builds on the calls before it; the scan in Present is how a test
// sees the current mode.
const std::vector<uint8_t> kSwitchValue = {0x4C, 0x49, 0x56, 0x45};

class OnlineUpdateChip : public BenchTest {
protected:
    void TearDown() override { Close(); }

    // The keys go into the [Board0] section, each with its own newline. With keepState the chip's
    // state goes to a file, which a later Open in the same test picks up again.
    void Open(const std::string& keys = "", bool keepState = false) {
        WriteBench("[Board0]\nChip=4631-online\n" + keys + (keepState ? "State=chip.state\n" : ""));
        m_board = Connect();
        ASSERT_NE(m_board, nullptr) << BenchLog();
        m_i2c = m_board->GetI2CModule();
        m_gpio = m_board->GetGPIOModule();
        m_commands = dynamic_cast<IKVExtCustomizedCommandModule*>(
            m_board->GetExtendedModule(KV_EXT_CUSTOMIZED_COMMAND_MODULE));
        ASSERT_NE(m_commands, nullptr);
    }
    // Clearing the pointer makes a second call harmless, so a test may close the board itself and
    // TearDown can still call this.
    void Close() {
        if (m_board) Disconnect(m_board);
        m_board = nullptr;
    }

    // Lists the addresses in ascending order, so a comparison with a vector also proves that
    // nothing else answered. The check is EXPECT_EQ because gtest's fatal assertions cannot be
    // used in a function that returns a value.
    std::vector<unsigned> Present() {
        __I2CSLAVEADDR map{};
        EXPECT_EQ(m_i2c->I2CScanSlaveDevice(0, &map), 0);
        std::vector<unsigned> present;
        for (unsigned a = 0; a < 128; ++a)
            if (KVSlavePresent(map, a)) present.push_back(a);
        return present;
    }
    // Pin 33 is the chip's supply: 0 cuts it, 1 restores it and starts the start-up time, during
    // which the chip does not answer.
    void Supply(int level) {
        ASSERT_EQ(m_gpio->GPIOSetDirection(33, 1), 0);
        ASSERT_EQ(m_gpio->GPIOSetLevel(33, level), 0);
    }
    // The result tells only that the write was acknowledged. A wrong value also gives 0, so a test
    // has to scan to see whether the chip moved.
    int Switch(unsigned slave, const std::vector<uint8_t>& value) {
        __I2CTRANSACTION t = Transfer(static_cast<unsigned char>(slave), 1, 0xF7, value);
        return m_i2c->I2CHLWrite(0, &t);
    }
    // The first n bytes of the command's buffer become the reply, whether or not the command
    // succeeded. With n left at 0 the reply comes back empty.
    int Command(uint32_t code, std::vector<uint8_t> data, std::vector<uint8_t>* reply = nullptr, size_t n = 0) {
        __SKVCustomizedCommand command{};
        command.code = code;
        command.length = static_cast<uint32_t>(data.size());
        std::copy(data.begin(), data.end(), command.data);
        const int result = m_commands->ExecuteCommand(&command);
        if (reply) reply->assign(command.data, command.data + n);
        return result;
    }
    // Code 4 sets the start as a word address, high byte first, code 5 carries the bytes behind
    // the prefix 0x00 0x08, and code 7 with 0x00 ends the pass.
    void Write(uint16_t word, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(Command(4, {uint8_t(word >> 8), uint8_t(word)}), 0);
        std::vector<uint8_t> data = {0x00, 0x08};
        data.insert(data.end(), bytes.begin(), bytes.end());
        ASSERT_EQ(Command(5, data), 0);
        ASSERT_EQ(Command(7, {0x00}), 0);
    }
    // Code 6 carries its own address and length, both high byte first, so it needs no code 4
    // before it: 256 bytes go out as 0x01 0x00.
    std::vector<uint8_t> Read(uint16_t word, uint16_t n) {
        std::vector<uint8_t> reply;
        EXPECT_EQ(Command(6, {uint8_t(word >> 8), uint8_t(word), uint8_t(n >> 8), uint8_t(n)}, &reply, n), 0);
        return reply;
    }

    IKVBridgeBoard* m_board = nullptr;
    IKVI2CModule* m_i2c = nullptr;
    IKVGPIOModule* m_gpio = nullptr;
    IKVExtCustomizedCommandModule* m_commands = nullptr;
};

TEST_F(OnlineUpdateChip, AnswersAtItsOrdinaryAddressAfterItsStartUpTime) {
    Open("StartupMs=300\n");
    // The chip answers at once in spite of the 300 ms, because that time counts from the supply's
    // return and not from the connection.
    EXPECT_EQ(Present(), std::vector<unsigned>{0x11}) << "a released supply pin leaves the chip on";
    Supply(0);
    EXPECT_TRUE(Present().empty());
    Supply(1);
    EXPECT_TRUE(Present().empty()) << "still starting up";
    // 50 ms more than the configured start-up time.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(Present(), std::vector<unsigned>{0x11});
}

TEST_F(OnlineUpdateChip, OnlyTheUpdateModeValueMovesItToItsUpdateAddress) {
    Open("StartupMs=0\n");
    // The first value differs in its last byte only, the second is one byte short; both are
    // acknowledged and neither switches the chip.
    EXPECT_EQ(Switch(0x11, {0x4C, 0x49, 0x56, 0x46}), 0);
    EXPECT_EQ(Switch(0x11, {0x4C, 0x49, 0x56}), 0);
    EXPECT_EQ(Present(), std::vector<unsigned>{0x11}) << "a wrong value changes nothing";
    EXPECT_EQ(Command(5, {0x00, 0x08, 1}), KV_BB_COMMAND_FAILED) << "no firmware access in ordinary mode";
    EXPECT_EQ(Switch(0x11, kSwitchValue), 0);
    EXPECT_EQ(Present(), std::vector<unsigned>{0x22});

    __I2CTRANSACTION id = Transfer(0x22, 1, 0, std::vector<uint8_t>(20));
    ASSERT_EQ(m_i2c->I2CHLRead(0, &id), 0);
    EXPECT_EQ(Data(id), (std::vector<uint8_t>{0x46, 0x31, 0x0A, 0x01, 'P', 'M', '4', '6', '3', '1', 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0}));
    EXPECT_EQ(Command(9, {0x22}), 0);
    EXPECT_EQ(Command(9, {0x23}), KV_BB_COMMAND_FAILED);

    // Power loss: back at the ordinary address.
    Supply(0);
    // With StartupMs=0 the chip answers right after the supply returns, so no wait is needed.
    Supply(1);
    EXPECT_EQ(Present(), std::vector<unsigned>{0x11});
}

TEST_F(OnlineUpdateChip, ConfiguredAddressesAndId) {
    Open("StartupMs=0\nAddress=0x30\nOnlineAddress=0x31\nID=12345678\nName=CHIP\n");
    EXPECT_EQ(Present(), std::vector<unsigned>{0x30});
    ASSERT_EQ(Switch(0x30, kSwitchValue), 0);
    __I2CTRANSACTION id = Transfer(0x31, 1, 0, std::vector<uint8_t>(8));
    ASSERT_EQ(m_i2c->I2CHLRead(0, &id), 0);
    // The ID key is read as pairs of hexadecimal digits, and the name follows directly after the
    // four ID bytes.
    EXPECT_EQ(Data(id), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 'C', 'H', 'I', 'P'}));
}

TEST_F(OnlineUpdateChip, KeepsItsFirmwareWordAddressed) {
    Open("StartupMs=0\n");
    ASSERT_EQ(Switch(0x11, kSwitchValue), 0);
    EXPECT_EQ(Read(0, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF})) << "erased from the factory";
    std::vector<uint8_t> bytes(256);
    // Each byte holds its own index, so a wrong offset shows in the data. The write covers 64
    // words from 0x0FC0, and its last word, 0x0FFF, must read 252 to 255.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    Write(0x0FC0, bytes);  // the last 256 bytes
    EXPECT_EQ(Read(0x0FC0, 256), bytes);
    EXPECT_EQ(Read(0x0FFF, 4), (std::vector<uint8_t>{252, 253, 254, 255}));
    // Consecutive writes continue where the last ended.
    ASSERT_EQ(Command(4, {0x00, 0x01}), 0);
    ASSERT_EQ(Command(5, {0x00, 0x08, 0xA1, 0xA2}), 0);
    ASSERT_EQ(Command(5, {0x00, 0x08, 0xA3}), 0);
    // The two chunks fill three bytes of word 1, and the fourth is still erased. The bytes can be
    // read without code 7 having ended the pass.
    EXPECT_EQ(Read(0x0001, 4), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xFF}));
}

struct SRefusedCase {
    const char* what;
    uint32_t code;
    std::vector<uint8_t> data;
};
void PrintTo(const SRefusedCase& c, std::ostream* os) { *os << c.what; }

class OnlineUpdateChipRefuses : public OnlineUpdateChip, public ::testing::WithParamInterface<SRefusedCase> {};

TEST_P(OnlineUpdateChipRefuses, CommandsItCannotCarryOut) {
    Open("StartupMs=0\n");
    ASSERT_EQ(Switch(0x11, kSwitchValue), 0);
    // Starts at the last word, where four bytes fit: the case that writes five is one too many.
    // The read afterwards shows that the four that would have fitted were not written either.
    ASSERT_EQ(Command(4, {0x0F, 0xFF}), 0);
    EXPECT_EQ(Command(GetParam().code, GetParam().data), KV_BB_COMMAND_FAILED);
    EXPECT_EQ(Read(0x0FFF, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF})) << "nothing was written";
}

// The limits are missed by as little as possible: word 0x1000 is the first beyond the firmware,
// five bytes from word 0x0FFF end one past it, and the length 0x01 0x01 is 257.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnlineUpdateChipRefuses,
    ::testing::Values(SRefusedCase{"address beyond the firmware", 4, {0x10, 0x00}},
                      SRefusedCase{"address of one byte", 4, {0x00}},
                      SRefusedCase{"write past the end", 5, {0x00, 0x08, 1, 2, 3, 4, 5}},
                      SRefusedCase{"write without its prefix", 5, {0x00, 0x09, 1}},
                      SRefusedCase{"write of nothing", 5, {0x00, 0x08}},
                      SRefusedCase{"read past the end", 6, {0x0F, 0xFF, 0x00, 0x05}},
                      SRefusedCase{"read of more than 256 bytes", 6, {0x00, 0x00, 0x01, 0x01}},
                      SRefusedCase{"end of pass with another byte", 7, {0x01}}),
    CaseName());

TEST_F(OnlineUpdateChip, FirmwareAndModeOutliveTheConnection) {
    Open("StartupMs=0\n", true);
    ASSERT_EQ(Switch(0x11, kSwitchValue), 0);
    Write(0x0010, {1, 2, 3, 4});
    Close();
    Open("StartupMs=0\n", true);
    EXPECT_EQ(Present(), std::vector<unsigned>{0x22}) << "still powered, still in update mode";
    EXPECT_EQ(Read(0x0010, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Cutting the supply before closing ends update mode, and the state file carries that over:
    // the next connection finds the chip at its ordinary address.
    Supply(0);
    Close();
    Open("StartupMs=0\n", true);
    EXPECT_EQ(Present(), std::vector<unsigned>{0x11});
    EXPECT_EQ(Command(6, {0x00, 0x10, 0x00, 0x04}), KV_BB_COMMAND_FAILED) << "no firmware access in ordinary mode";
}

TEST_F(OnlineUpdateChip, SettingsThatDoNotFitAreRefused) {
    // Each entry breaks one rule: 0x80 does not fit in seven bits, 0 is no usable address, 0x22 is
    // already the default update address, the ID has four digits instead of eight, and the name
    // has 17 characters.
    for (const char* keys : {"Address=0x80\n", "OnlineAddress=0\n", "Address=0x22\n", "ID=4631\n", "Name=ABCDEFGHIJKLMNOPQ\n"}) {
        WriteBench(std::string("[Board0]\nChip=4631-online\n") + keys);
        EXPECT_EQ(Connect(), nullptr) << keys;
        EXPECT_THAT(BenchLog(), ::testing::HasSubstr("4631-online")) << keys;
    }
}

}  // namespace
