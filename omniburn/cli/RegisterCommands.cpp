/*
 * Checks the register options, opens the bridge board, runs one I2C scan or transfer on it and
 * reports what came of it. Argument turns option text into a number within an SRange, I2C connects
 * the board and gives its module, and Transaction fills the request. Reading and writing parse all
 * their arguments before they connect, so a typing error costs no access to the board. Board
 * failures go through NoBoard or Failed, which set the result code and the exit class.
 */
#include "omniburn/cli/RegisterCommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "omniburn/cli/CliCommands.h"
#include "omniburn/cli/CliView.h"
#include "omniburn/core/board/BridgeConnection.h"
#include "omniburn/core/status/ResultName.h"
#include "shared/common/NumberText.h"

namespace {

char Hex(unsigned value) { return "0123456789abcdef"[value & 15]; }

// Two digits, so the value must not exceed 0xff. The scan's grid drops the prefix with substr(2).
std::string HexByte(unsigned value) { return std::string("0x") + Hex(value >> 4) + Hex(value); }

// "0x" hexadecimal or plain decimal, within [low, high]; false for anything else.
bool ParseNumber(const std::string& text, unsigned long low, unsigned long high, unsigned long& value) {
    uint64_t number = 0;
    // KVParseNumber is given just the upper bound, so the lower one is checked here: this is where
    // a COUNT of 0 is turned down.
    if (!KVParseNumber(text, high, number) || number < low) return false;
    value = static_cast<unsigned long>(number);
    return true;
}

// An argument's name, its inclusive bounds, and the same bounds in words for the usage note;
// change the numbers and the words together.
struct SRange {
    const char* what;
    unsigned long low, high;
    const char* text;
};
const SRange SLAVE = {"SLAVE", 0, 0x7f, "0x00 to 0x7f"};
const SRange REG = {"REG", 0, 0xff, "0x00 to 0xff"};
// RunRegRead indexes t.data up to this bound without a further check.
const SRange COUNT = {"COUNT", 1, 256, "1 to 256"};
const SRange BYTE = {"BYTE", 0, 0xff, "0x00 to 0xff"};

// False after a usage note when the text is not a number of the range.
bool Argument(CliView& view, const SRange& range, const std::string& text, unsigned long& value) {
    if (ParseNumber(text, range.low, range.high, value)) return true;
    view.Note(std::string(range.what) + " '" + text + "' is not a number from " + range.text +
              " (hexadecimal with 0x, or decimal)");
    return false;
}

// The connected board's I2C module, or null after a note.
IKVI2CModule* I2C(CliView& view, BridgeConnection& connection, int board) {
    // The module comes from the connection's board, so the caller owns the connection and keeps it
    // alive while it uses the module.
    if (!connection.Connect(board)) {
        view.Note(KVBoardNotConnected(board, connection));
        return nullptr;
    }
    IKVI2CModule* i2c = connection.Board()->GetI2CModule();
    if (!i2c) view.Note("bridge board " + std::to_string(board) + " has no I2C module");
    return i2c;
}

CommandOutput Failed(CliView& view, const std::string& what, int code) {
    CommandOutput output;
    output.status = what + " failed (" + KVResultName(code) + ")";
    view.Note(output.status);
    output.result = code;
    output.exitClass = KVExitClassOf(code);
    return output;
}

// Serves both null answers of I2C, which has already written the note: a board without an I2C
// module gets the same result code as one that did not open.
CommandOutput NoBoard() {
    CommandOutput output;
    output.result = KV_BB_DEVICE_OPEN_FAILED;
    output.exitClass = CLI_EXIT_BOARD;
    return output;
}

__I2CTRANSACTION Transaction(unsigned long slave, unsigned long reg, size_t length) {
    __I2CTRANSACTION t{};
    t.slaveAddr = static_cast<uint8_t>(slave);
    // The register address is one byte long, which is why REG ends at 0xff.
    t.regAddrLen = 1;
    t.regAddr = static_cast<uint32_t>(reg);
    // Sixteen bits wide, so the full length of 256 fits.
    t.dataLen = static_cast<uint16_t>(length);
    return t;
}

std::string Where(unsigned long slave, unsigned long reg) {
    return "register " + HexByte(reg) + " of slave " + HexByte(slave);
}

}  // namespace

CommandOutput RunScan(const RegisterOptions& options, CliView& view) {
    BridgeConnection connection;
    IKVI2CModule* i2c = I2C(view, connection, options.board);
    if (!i2c) return NoBoard();
    __I2CSLAVEADDR present{};
    const int result = i2c->I2CScanSlaveDevice(0, &present);
    if (result != KV_BB_SUCCESS) return Failed(view, "the scan", result);
    // i2cdetect's grid, with every address of the 7-bit range (as i2cdetect -a).
    view.PrintLine("     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f");
    // Eight rows of sixteen: in the row "50: " the address 0x52 shows as 52 when present, else as
    // two dashes.
    for (unsigned row = 0; row < 128; row += 16) {
        std::string line = HexByte(row).substr(2) + ": ";
        for (unsigned address = row; address < row + 16; ++address)
            line += KVSlavePresent(present, address) ? HexByte(address).substr(2) + " " : std::string("-- ");
        view.PrintLine(line);
    }
    CommandOutput output;
    output.yield["present"] = KVJson::array();
    // The addresses go out as numbers, not as text: 0x50 is listed as 80.
    for (unsigned address = 0; address < 128; ++address)
        if (KVSlavePresent(present, address)) output.yield["present"].push_back(address);
    return output;
}

CommandOutput RunRegRead(const RegisterOptions& options, CliView& view) {
    unsigned long slave = 0, reg = 0, count = 0;
    // Stops at the first wrong argument, so a single note is written.
    if (!Argument(view, SLAVE, options.slave, slave) || !Argument(view, REG, options.reg, reg) ||
        !Argument(view, COUNT, options.count, count))
        return KVExitWith(CLI_EXIT_USAGE);
    BridgeConnection connection;
    IKVI2CModule* i2c = I2C(view, connection, options.board);
    if (!i2c) return NoBoard();
    __I2CTRANSACTION t = Transaction(slave, reg, count);
    const int result = i2c->I2CHLRead(0, &t);
    if (result != KV_BB_SUCCESS) return Failed(view, "reading " + Where(slave, reg), result);
    std::string line;
    CommandOutput output;
    output.yield["bytes"] = KVJson::array();
    for (unsigned long i = 0; i < count; ++i) {
        line += (i ? " " : "") + HexByte(t.data[i]);
        output.yield["bytes"].push_back(t.data[i]);
    }
    view.PrintLine(line);
    return output;
}

CommandOutput RunRegWrite(const RegisterOptions& options, CliView& view) {
    unsigned long slave = 0, reg = 0;
    if (!Argument(view, SLAVE, options.slave, slave) || !Argument(view, REG, options.reg, reg))
        return KVExitWith(CLI_EXIT_USAGE);
    // Checked before the loop below, which uses the position in the list as the index into t.data.
    if (options.bytes.empty() || options.bytes.size() > 256) {
        view.Note("reg-write takes 1 to 256 bytes");
        return KVExitWith(CLI_EXIT_USAGE);
    }
    __I2CTRANSACTION t = Transaction(slave, reg, options.bytes.size());
    for (size_t i = 0; i < options.bytes.size(); ++i) {
        unsigned long byte = 0;
        // A wrong byte anywhere in the list ends the command before the board is opened, so the
        // bytes before it are not written either.
        if (!Argument(view, BYTE, options.bytes[i], byte)) return KVExitWith(CLI_EXIT_USAGE);
        t.data[i] = static_cast<uint8_t>(byte);
    }
    BridgeConnection connection;
    IKVI2CModule* i2c = I2C(view, connection, options.board);
    if (!i2c) return NoBoard();
    const int result = i2c->I2CHLWrite(0, &t);
    if (result != KV_BB_SUCCESS) return Failed(view, "writing " + Where(slave, reg), result);
    return CommandOutput{};
}
