/*
 * Turns each call on a board module into one text line and passes it to ScriptedBoard::Call, which
 * records the line and looks up a scripted result. The four module classes hold only a reference
 * back to the board, so the log, the scripts, the ID and the memory are state they share. A script
 * has to be added before the call it is to affect. Reads that return data fill the caller's buffer
 * only after Call has given a result that is not negative.
 */
#include "tests/plugins/mtpwright/ScriptedBoard.h"

#include <cstring>

namespace {

// No zero padding: 5 prints as 0x5 and 26 as 0x1a, and a script's prefix has to spell numbers the
// same way.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

// High nibble first, with nothing between bytes: 0x46, 0x31 gives 4631. A count of 0 gives an
// empty string.
std::string HexOf(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

class ScriptedBoard::I2C : public IKVI2CModule {
public:
    explicit I2C(ScriptedBoard& board) : m_board(board) {}
    int I2CPutByteData(int, unsigned char, unsigned char, unsigned char) override { return Other(); }
    int I2CPutWordData(int, unsigned char, unsigned char, unsigned short) override { return Other(); }
    int I2CGetByteData(int, unsigned char, unsigned char) override { return Other(); }
    int I2CGetWordData(int, unsigned char, unsigned char) override { return Other(); }
    int I2CPutByte(int, unsigned char, unsigned char) override { return Other(); }
    int I2CGetByte(int, unsigned char) override { return Other(); }
    int I2CHLWrite(int bus, __I2CTRANSACTION* t) override {
        return m_board.Call(Line("I2CW", bus, *t) + " data=" + HexOf(t->data, t->dataLen));
    }
    int I2CHLRead(int bus, __I2CTRANSACTION* t) override {
        const int result = m_board.Call(Line("I2CR", bus, *t) + " len=" + std::to_string(t->dataLen));
        // A scripted failure leaves the caller's buffer as it was. The copy stops at the 20 bytes
        // of id, so a longer read keeps the rest of its buffer unchanged.
        if (result >= 0) std::memcpy(t->data, m_board.id, std::min<size_t>(t->dataLen, sizeof m_board.id));
        return result;
    }
    int I2CMultiRw(int, I2CTRANSACTION_PACK*, int) override { return Other(); }
    int I2CGetCurrentFrequency(int, __EKVI2CFrequency*, unsigned int*) override { return Other(); }
    int I2CGetFrqeuencyCapability(int, unsigned long*, unsigned int*) override { return Other(); }
    int I2CSetFrequency(int bus, __EKVI2CFrequency kind, unsigned int kHz) override {
        return m_board.Call("I2CFREQ bus=" + std::to_string(bus) + " kind=" + std::to_string(kind) +
                            " khz=" + std::to_string(kHz));
    }
    int I2CScanSlaveDevice(int, __I2CSLAVEADDR*) override { return Other(); }
    int I2CGetBusCount() override { return Other(); }

private:
    // The field order matters to scripts, which match from the start of the line: a prefix that
    // ends in alen=0 covers those transactions whatever reg is. A prefix cut inside a number also
    // matches longer numbers, as slave=0x1 does slave=0x1a.
    static std::string Line(const char* op, int bus, const __I2CTRANSACTION& t) {
        return std::string(op) + " bus=" + std::to_string(bus) + " slave=" + Hex(t.slaveAddr) +
               " alen=" + std::to_string(t.regAddrLen) + " reg=" + Hex(t.regAddr);
    }
    int Other() { return m_board.Call("I2C-OTHER"); }
    ScriptedBoard& m_board;
};

class ScriptedBoard::Gpio : public IKVGPIOModule {
public:
    explicit Gpio(ScriptedBoard& board) : m_board(board) {}
    int GPIOGetPinCount() override { return m_board.Call("GPIO-OTHER"); }
    int GPIOGetDirection(int, int*) override { return m_board.Call("GPIO-OTHER"); }
    int GPIOGetLevel(int, int*) override { return m_board.Call("GPIO-OTHER"); }
    int GPIOReleaseAll() override { return m_board.Call("GPIO-OTHER"); }
    int GPIOSetDirection(int pin, int direction) override {
        return m_board.Call("GPIODIR pin=" + std::to_string(pin) + " dir=" + std::to_string(direction));
    }
    int GPIOSetLevel(int pin, int level) override {
        return m_board.Call("GPIOSET pin=" + std::to_string(pin) + " level=" + std::to_string(level));
    }

private:
    ScriptedBoard& m_board;
};

class ScriptedBoard::Wire : public IKVExtGSOWModule {
public:
    explicit Wire(ScriptedBoard& board) : m_board(board) {}
    int GSOWSend(void* pattern, int flags) override {
        // The count is in the first two bytes, low byte first: 0x2c, 0x01 gives 300. The data
        // shown starts after them.
        const auto* buffer = static_cast<const uint8_t*>(pattern);
        return m_board.Call("GSOWSEND count=" + std::to_string(buffer[0] | buffer[1] << 8) + " flags=" +
                            std::to_string(flags) + " data=" + HexOf(buffer + 2, 10));
    }
    int GSOWReceive(void*, int) override { return m_board.Call("GSOW-OTHER"); }
    int GSOWConfigure(int value, int mode) override {
        return m_board.Call("GSOWCFG value=" + std::to_string(value) + " mode=" + std::to_string(mode));
    }
    int GSOWGetConfiguration(int*, int*) override { return m_board.Call("GSOW-OTHER"); }

private:
    ScriptedBoard& m_board;
};

class ScriptedBoard::Commands : public IKVExtCustomizedCommandModule {
public:
    explicit Commands(ScriptedBoard& board) : m_board(board) {}
    int GetSupportedCommandCount() override { return m_board.Call("CMD-OTHER"); }
    int GetSupportedCommand(int, unsigned int*) override { return m_board.Call("CMD-OTHER"); }
    int GetMaxDataLength() override { return m_board.Call("CMD-OTHER"); }
    int ExecuteCommand(__SKVCustomizedCommand* c) override {
        // The request has to be logged before the reply is filled in, because both use c->data.
        const int result = m_board.Call("CMD code=" + std::to_string(c->code) + " len=" + std::to_string(c->length) +
                                        " data=" + HexOf(c->data, c->length));
        if (result >= 0 && c->code == 6 && c->length == 4) {
            // Both values are taken before the loop overwrites the request. They are high byte
            // first, and the address counts 4-byte words: 00 10 00 08 reads 8 bytes from offset
            // 64. Offsets past the end of memory read as 0.
            const size_t at = (c->data[0] << 8 | c->data[1]) * 4u;
            const size_t n = c->data[2] << 8 | c->data[3];
            for (size_t i = 0; i < n; ++i) c->data[i] = at + i < m_board.memory.size() ? m_board.memory[at + i] : 0;
        }
        return result;
    }

private:
    ScriptedBoard& m_board;
};

// All four modules are built whatever the flags say; the flags only decide what the getters hand
// out. The modules just store the reference and make no call on the board while it is being built.
ScriptedBoard::ScriptedBoard(Modules modules)
    : m_modules(modules), m_i2c(new I2C(*this)), m_gpio(new Gpio(*this)), m_wire(new Wire(*this)),
      m_commands(new Commands(*this)) {}

// The board owns its modules, so a pointer from a getter must not be used after the board is gone.
ScriptedBoard::~ScriptedBoard() {
    delete m_i2c;
    delete m_gpio;
    delete m_wire;
    delete m_commands;
}

void ScriptedBoard::Answer(const std::string& prefix, int result, int times) {
    m_answers.push_back({prefix, result, times});
}

// The line is recorded first, so calls scripted to fail are in the log too. The earliest script
// that matches and has answers left wins: with I2CW scripted as -1 twice and then -2 once, four
// writes give -1, -1, -2 and 0.
int ScriptedBoard::Call(const std::string& line) {
    calls.push_back(line);
    for (SAnswer& answer : m_answers) {
        if (answer.times > 0 && line.compare(0, answer.prefix.size(), answer.prefix) == 0) {
            --answer.times;
            return answer.result;
        }
    }
    return 0;
}

std::vector<std::string> ScriptedBoard::CallsOf(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : calls)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}

IKVI2CModule* ScriptedBoard::GetI2CModule() { return m_i2c; }
IKVGPIOModule* ScriptedBoard::GetGPIOModule() { return m_modules.gpio ? m_gpio : nullptr; }

IKVExtendedModule* ScriptedBoard::GetExtendedModule(const char* name) {
    if (m_modules.wire && KVSameName(name, KV_EXT_GSOW_MODULE)) return m_wire;
    if (m_modules.commands && KVSameName(name, KV_EXT_CUSTOMIZED_COMMAND_MODULE)) return m_commands;
    return nullptr;
}
